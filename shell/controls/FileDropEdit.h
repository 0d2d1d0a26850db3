// The pages' path edits: a single-line edit that takes a file or folder dropped on it from the
// shell or pasted with Ctrl+V from the clipboard's file list, and selects its whole text on
// Ctrl+A. It never changes its own text for such a path: it sends the path to its parent page in
// WM_FILE_DROPPED, and the page decides. The two checks are what the pages apply to such a path.
#pragma once

#include "framework/Edit.h"

// wParam: the path (LPCWSTR, valid while the message is handled; at most 259 characters);
// lParam: the sending edit's control id, 0 when the main sheet sends it. Every page answers 1.
#define WM_FILE_DROPPED (WM_USER + 133)

class CFileDropEdit : public CEdit {
public:
    CFileDropEdit() = default;

    // Drops, pastes and the accept-files style apply while this is set.
    BOOL m_bAcceptFiles = TRUE;

    // Sends the first file of the clipboard's file list. Reading the clipboard's data object needs
    // COM (OleInitialize) on this thread, which the program does not start: without it nothing is
    // sent.
    void PasteFileFromClipboard();

    // The first file of a drop list, or empty (no file, or a path too long for the pages).
    static CString FirstDroppedFile(HDROP hDrop);

protected:
    void PreSubclassWindow() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnDropFiles(HDROP hDropInfo);

    DECLARE_MESSAGE_MAP()

private:
    void SendDroppedPath(LPCWSTR lpszPath);
};

// TRUE for an existing folder; otherwise "请选择一个有效的文件夹。" and FALSE.
BOOL CheckFolderInput(LPCWSTR lpszPath);
// TRUE for an existing path whose extension is lpszExtension (".txt"), or ".tif"/".tiff" when
// none is given, ignoring case; otherwise "请选择一个有效的<ext or TIFF>文件。" and FALSE.
BOOL CheckFileInput(LPCWSTR lpszPath, LPCWSTR lpszExtension = NULL);
