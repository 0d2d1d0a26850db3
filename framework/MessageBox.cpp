/*
 * Shows message boxes with an owner, caption and icon worked out here, or hands the same values to
 * an installed hook. The caption is the application's name, or the program file's name when there
 * is no application object.
 */
#include "framework/MessageBox.h"

#include "framework/WinApp.h"
#include "framework/Wnd.h"

#include <shlwapi.h>

namespace {

AfxMessageBoxHook s_pfnHook = NULL;

} // namespace

CString AfxGetModulePath() {
    for (DWORD nSize = MAX_PATH;; nSize *= 2) {
        CString path;
        DWORD nLength = GetModuleFileNameW(NULL, path.GetBuffer(nSize), nSize);
        if (nLength == 0)
            return CString();
        // A length equal to the buffer size means the path was cut off, so the loop retries with
        // 520 characters after 260, then 1040.
        if (nLength < nSize) {
            path.ReleaseBuffer(static_cast<int>(nLength));
            return path;
        }
    }
}

CString AfxGetAppTitle() {
    CString name = PathFindFileNameW(AfxGetModulePath());
    int nDot = name.ReverseFind(L'.');
    // Only the last extension goes: "tool.v2.exe" gives "tool.v2".
    return nDot >= 0 ? name.Left(nDot) : name;
}

HWND AfxGetMainWindow() {
    CWnd* pMainWnd = AfxGetMainWnd();
    return pMainWnd != NULL ? pMainWnd->m_hWnd : NULL;
}

AfxMessageBoxHook AfxSetMessageBoxHook(AfxMessageBoxHook pfnHook) {
    AfxMessageBoxHook pfnPrevious = s_pfnHook;
    s_pfnHook = pfnHook;
    return pfnPrevious;
}

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT /*nIDHelp*/) {
    HWND hMainWnd = AfxGetMainWindow();
    // Without a living main window, the calling thread's active window becomes the owner.
    HWND hOwner = (hMainWnd != NULL && IsWindow(hMainWnd)) ? hMainWnd : GetActiveWindow();
    CWinApp* pApp = AfxGetApp();
    CString caption = pApp != NULL ? CString(pApp->m_pszAppName) : AfxGetAppTitle();
    if ((nType & MB_ICONMASK) == 0)
        nType |= MB_ICONEXCLAMATION;
    if (s_pfnHook != NULL)
        return s_pfnHook(hOwner, lpszText, caption, nType);
    return MessageBoxW(hOwner, lpszText, caption, nType);
}
