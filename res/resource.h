// Resource ids of Varnolt: dialog templates (IDD_), controls (IDC_), icons (IDI_), cursors and
// strings. One header for the whole program; res/Varnolt.rc and the shell include it.
#pragma once

// ---- Pages: merge, split and dump (templates, controls, icons) ----

// Page templates; a page's template id also names it in the settings file's hidden-page section.
#define IDD_MERGE 129
#define IDD_DUMP 145
#define IDD_SPLIT 146

// Icons. Every icon of the program is drawn by scripts/make-icons.py.
#define IDI_APP 128    // the application: 64, 48 and 32 pixels
#define IDI_BROWSE 130 // browse buttons, 16 x 14
#define IDI_VIEW 132   // view buttons, 16 x 16
#define IDI_MERGE 137  // tab of the merge page
#define IDI_SPLIT 138  // tab of the split page
#define IDI_DUMP 145   // tab of the dump page

// Controls. The pages share the output edit, the start button, the progress text and the browse
// and view buttons; the other ids are reused across pages for different controls.
#define IDC_SORT_MODE 1000
#define IDC_OUTPUT 1001
#define IDC_START 1002
#define IDC_SOURCE 1003
#define IDC_LIMIT_FILES 1004    // merge
#define IDC_DUMP_SOURCE 1004    // dump
#define IDC_FILES_PER_PART 1005 // merge
#define IDC_VIEW_SOURCE 1005    // split, dump
#define IDC_SPLIT_DIGITS 1006
#define IDC_PROGRESS 1007
#define IDC_SPLIT_COUNTER 1008
#define IDC_ADD_JPG 1010
#define IDC_ADD_BMP 1011         // merge
#define IDC_SPLIT_JPEG_MODE 1011 // split
#define IDC_ADD_PNG 1012
#define IDC_ADD_GIF 1013
#define IDC_VIEW_LOG 1020
#define IDC_BROWSE_SOURCE 1036
#define IDC_BROWSE_OUTPUT 1037
#define IDC_VIEW_OUTPUT 1038

// ---- Main sheet, page-visibility dialog, about box, cursors ----

// Templates of the about box and the page-visibility dialog.
#define IDD_ABOUTBOX 100
#define IDD_PAGE_SELECT 143

// The hand cursor of the about box's links, drawn by scripts/make-cursor.py.
#define IDC_HAND_CURSOR 109

// About box.
#define IDC_ABOUT_AUTHOR 118
#define IDC_ABOUT_HOME 1007
#define IDC_ABOUT_MAIL 1008
#define IDC_ABOUT_LIBRARY 1009
#define IDC_ABOUT_VERSION 1012

// Page-visibility dialog.
#define IDC_PAGE_LIST 1006
#define IDC_SELECT_ALL 1067
#define IDC_SELECT_NONE 1068

// The main sheet's button added in place of Cancel.
#define ID_DISPLAY_SETTINGS 12323

// ---- Folder browser ----
// Controls of the shell's folder-browsing dialog (not resources of the program).
#define IDC_BROWSE_TREE 14145   // the folder tree (older dialog)
#define IDC_BROWSE_TITLE 14146  // the prompt
#define IDC_BROWSE_STATUS 14147 // the status line (older dialog)
#define IDC_BROWSE_EDIT 14148   // the path edit box
