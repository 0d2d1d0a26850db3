#include "framework/MessageBox.h"

#include <shlwapi.h>

namespace {

AfxMessageBoxHook s_pfnHook = NULL;
HWND s_hMainWnd = NULL;

} // namespace

CString AfxGetModulePath() {
    for (DWORD nSize = MAX_PATH;; nSize *= 2) {
        CString path;
        DWORD nLength = GetModuleFileNameW(NULL, path.GetBuffer(nSize), nSize);
        if (nLength == 0)
            return CString();
        if (nLength < nSize) {
            path.ReleaseBuffer(static_cast<int>(nLength));
            return path;
        }
    }
}

CString AfxGetAppTitle() {
    CString name = PathFindFileNameW(AfxGetModulePath());
    int nDot = name.ReverseFind(L'.');
    return nDot >= 0 ? name.Left(nDot) : name;
}

void AfxSetMainWindow(HWND hWnd) {
    s_hMainWnd = hWnd;
}

HWND AfxGetMainWindow() {
    return s_hMainWnd;
}

AfxMessageBoxHook AfxSetMessageBoxHook(AfxMessageBoxHook pfnHook) {
    AfxMessageBoxHook pfnPrevious = s_pfnHook;
    s_pfnHook = pfnHook;
    return pfnPrevious;
}

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT /*nIDHelp*/) {
    HWND hOwner = (s_hMainWnd != NULL && IsWindow(s_hMainWnd)) ? s_hMainWnd : GetActiveWindow();
    CString caption = AfxGetAppTitle();
    if (s_pfnHook != NULL)
        return s_pfnHook(hOwner, lpszText, caption, nType);
    return MessageBoxW(hOwner, lpszText, caption, nType);
}
