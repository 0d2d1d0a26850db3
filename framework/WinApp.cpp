#include "framework/WinApp.h"

#include "framework/MessageBox.h"
#include "framework/Wnd.h"

#include <commctrl.h>

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_hInstance(::GetModuleHandleW(NULL)) {
    m_strAppName = lpszAppName != NULL ? CString(lpszAppName) : AfxGetAppTitle();
    m_pszAppName = m_strAppName;
    CString path = AfxGetModulePath();
    int nDot = path.ReverseFind(L'.');
    int nSlash = path.ReverseFind(L'\\');
    m_strHelpFilePath = (nDot > nSlash ? path.Left(nDot) : path) + L".HLP";
    m_pszHelpFilePath = m_strHelpFilePath;
    if (AfxGetApp() == NULL)
        AfxSetApp(this);
}

CWinApp::~CWinApp() {
    if (AfxGetApp() == this)
        AfxSetApp(NULL);
}

int CWinApp::Run() {
    MSG msg;
    for (;;) {
        BOOL bResult = ::GetMessageW(&msg, NULL, 0, 0);
        // GetMessageW returns -1 on an error, which a plain truth test would take for a message.
        if (bResult == 0 || bResult == -1)
            break;
        if (!AfxPreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    m_nExitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

BOOL AfxHelpEnabled() {
    CWinApp* pApp = AfxGetApp();
    return pApp != NULL && pApp->HasHelpCommand();
}

void AfxInitCommonControls() {
    static BOOL s_bDone = FALSE;
    if (s_bDone)
        return;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    // Keeps the call's own result, so a failed start is tried again next time.
    s_bDone = ::InitCommonControlsEx(&icc);
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nCmdShow) {
    CWinApp* pApp = AfxGetApp();
    if (pApp == NULL)
        return -1;
    pApp->m_hInstance = hInstance;
    pApp->m_lpCmdLine = lpCmdLine;
    pApp->m_nCmdShow = nCmdShow;
    AfxInitCommonControls();
    try {
        if (pApp->InitInstance())
            return pApp->Run();
    } catch (CException* e) {
        e->ReportError(MB_OK | MB_ICONSTOP);
        e->Delete();
    }
    return pApp->ExitInstance();
}

// The program's Windows entry (programs link with -municode). It lives beside the application
// class so that a program's use of CWinApp brings it into the link; test programs have their own
// main and never call it.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow) {
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
