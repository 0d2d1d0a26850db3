// Resource ids of Varnolt: dialog templates (IDD_), controls (IDC_), icons (IDI_), cursors and
// strings. One header for the whole program; res/Varnolt.rc and the shell include it.
#pragma once

// ---- Pages: merge, split and dump (templates, controls, icons) ----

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
