#include "shell/app/VarnoltApp.h"

#include "res/resource.h"
#include "services/ErrorLog.h"
#include "services/SettingsFile.h"
#include "services/SettingsStore.h"
#include "shell/app/MainSheet.h"
#include "shell/app/Restart.h"

BEGIN_MESSAGE_MAP(CVarnoltApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CVarnoltApp::CVarnoltApp() : CWinApp(NULL), m_hIconBrowse(NULL), m_hIconView(NULL) {}

CVarnoltApp* GetVarnoltApp() {
    return static_cast<CVarnoltApp*>(AfxGetApp());
}

BOOL CVarnoltApp::InitInstance() {
    // Before anything reads the settings file: the instance that restarted us may still be
    // writing it.
    if (IsRestartLaunch())
        WaitForPreviousInstance();
    Enable3dControlsStatic();
    PrepareSettingsAndLog();
    LoadButtonIcons();
    RunMainSheet(new CMainSheet(L"Varnolt", NULL, 0));
    return FALSE;
}

void CVarnoltApp::PrepareSettingsAndLog() {
    InitSettings();
    InitErrorLogPath();
    PrepareIniFile(g_szIniPath, L"ParaBlock");
}

int CVarnoltApp::ExitInstance() {
    ReleaseRestartMutex();
    return CWinApp::ExitInstance();
}

void CVarnoltApp::LoadButtonIcons() {
    m_hIconBrowse =
        static_cast<HICON>(::LoadImageW(m_hInstance, MAKEINTRESOURCEW(IDI_BROWSE), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    m_hIconView =
        static_cast<HICON>(::LoadImageW(m_hInstance, MAKEINTRESOURCEW(IDI_VIEW), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
}

void CVarnoltApp::RunMainSheet(CMainSheet* pSheet) {
    // The window shows the program's own icon.
    pSheet->m_psh.dwFlags |= PSH_USEHICON;
    pSheet->m_psh.hIcon = ::LoadIconW(m_hInstance, MAKEINTRESOURCEW(IDI_APP));
    m_pMainWnd = pSheet;
    pSheet->DoModal();
    m_pMainWnd = NULL;
    delete pSheet;
}
