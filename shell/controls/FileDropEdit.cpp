#include "shell/controls/FileDropEdit.h"

#include "framework/MessageBox.h"
#include "framework/OleDataObject.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlwapi.h>

BEGIN_MESSAGE_MAP(CFileDropEdit, CEdit)
ON_WM_KEYDOWN()
ON_WM_DROPFILES()
END_MESSAGE_MAP()

void CFileDropEdit::PreSubclassWindow() {
    if (m_bAcceptFiles)
        ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongW(m_hWnd, GWL_EXSTYLE) | WS_EX_ACCEPTFILES);
    CEdit::PreSubclassWindow();
}

void CFileDropEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (::GetKeyState(VK_CONTROL) & 0x8000) {
        if (nChar == 'A') {
            SendMessage(EM_SETSEL, 0, -1);
            SendMessage(EM_SCROLLCARET);
        } else if (nChar == 'V' && m_bAcceptFiles) {
            PasteFileFromClipboard();
        }
    }
    CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CFileDropEdit::OnDropFiles(HDROP hDropInfo) {
    if (m_bAcceptFiles) {
        CString path = FirstDroppedFile(hDropInfo);
        ::DragFinish(hDropInfo);
        SendDroppedPath(path);
    }
    CEdit::OnDropFiles(hDropInfo);
}

void CFileDropEdit::PasteFileFromClipboard() {
    CString path;
    COleDataObject data;
    STGMEDIUM medium;
    if (data.AttachClipboard() && data.IsDataAvailable(CF_HDROP) && data.GetData(CF_HDROP, &medium)) {
        path = FirstDroppedFile(static_cast<HDROP>(medium.hGlobal));
        ::ReleaseStgMedium(&medium);
    }
    SendDroppedPath(path);
}

CString CFileDropEdit::FirstDroppedFile(HDROP hDrop) {
    // A path that does not fit the pages' 260-character buffers would arrive cut off, naming
    // another file or folder: such a path is not taken at all.
    UINT nLength = ::DragQueryFileW(hDrop, 0, NULL, 0);
    if (nLength == 0 || nLength >= MAX_PATH)
        return CString();
    WCHAR szPath[MAX_PATH] = L"";
    ::DragQueryFileW(hDrop, 0, szPath, MAX_PATH);
    return szPath;
}

void CFileDropEdit::SendDroppedPath(LPCWSTR lpszPath) {
    HWND hParent = ::GetParent(m_hWnd);
    if (lpszPath[0] == L'\0' || hParent == NULL)
        return;
    WCHAR szPath[MAX_PATH];
    lstrcpynW(szPath, lpszPath, MAX_PATH);
    ::SendMessageW(hParent, WM_FILE_DROPPED, reinterpret_cast<WPARAM>(szPath), static_cast<LPARAM>(GetDlgCtrlID()));
}

BOOL CheckFolderInput(LPCWSTR lpszPath) {
    if (lpszPath != NULL && ::PathIsDirectoryW(lpszPath))
        return TRUE;
    AfxMessageBox(L"请选择一个有效的文件夹。", MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

BOOL CheckFileInput(LPCWSTR lpszPath, LPCWSTR lpszExtension) {
    if (lpszPath != NULL && ::PathFileExistsW(lpszPath)) {
        LPCWSTR lpszFound = ::PathFindExtensionW(lpszPath);
        if (lpszExtension != NULL ? ::lstrcmpiW(lpszFound, lpszExtension) == 0
                                  : (::lstrcmpiW(lpszFound, L".tiff") == 0 || ::lstrcmpiW(lpszFound, L".tif") == 0))
            return TRUE;
    }
    CString message = L"请选择一个有效的";
    message += lpszExtension != NULL ? lpszExtension : L"TIFF";
    message += L"文件。";
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}
