// The application object as the window-free part of the framework sees it: only the pointer and
// the members it reads, so that a program without windows links no window code through it.
#include "framework/WinApp.h"

namespace {

CWinApp* s_pApp = NULL;

} // namespace

CWinApp* AfxGetApp() {
    return s_pApp;
}

void AfxSetApp(CWinApp* pApp) {
    s_pApp = pApp;
}

CWnd* AfxGetMainWnd() {
    return s_pApp != NULL ? s_pApp->m_pMainWnd : NULL;
}
