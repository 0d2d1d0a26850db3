// The application object: exactly one per program, built as a global object. The framework's
// Windows entry (AfxWinMain) calls its InitInstance; FALSE skips the message loop, and the program
// ends after ExitInstance.
#pragma once

#include "framework/CmdTarget.h"
#include "framework/String.h"

class CWnd;

// The framework's help command. An application whose message map handles it gets the has-help
// flags on its property sheets and pages (and so their Help button).
#define ID_HELP 0xE146

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // No name: the program file's name without folder and extension.
    explicit CWinApp(LPCWSTR lpszAppName = NULL);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    // Runs the message loop until WM_QUIT, then ExitInstance.
    virtual int Run();
    virtual int ExitInstance() { return m_nExitCode; }

    // Three-dimensional dialog controls are the platform's own look; nothing to switch on.
    BOOL Enable3dControlsStatic() { return TRUE; }
    // TRUE when the message map answers ID_HELP.
    BOOL HasHelpCommand() const { return FindMessageEntry(WM_COMMAND, 0, ID_HELP) != NULL; }
    void OnHelp() {}

    LPCWSTR m_pszAppName;
    // The program's full path with the extension ".HLP".
    LPCWSTR m_pszHelpFilePath;
    HINSTANCE m_hInstance;
    LPWSTR m_lpCmdLine = NULL;
    int m_nCmdShow = SW_SHOWNORMAL;
    // The program's one owner window: message boxes, shell calls and dialogs without a parent
    // take it as their owner. The application sets it while its main window exists.
    CWnd* m_pMainWnd = NULL;

private:
    CString m_strAppName;
    CString m_strHelpFilePath;
    int m_nExitCode = 0;
};

// The first application object built, NULL without one. It is kept by the framework's window-free
// part (framework/CurrentApp.cpp), where the message box finds its caption and owner.
CWinApp* AfxGetApp();
// CWinApp's constructor and destructor register and unregister the application object.
void AfxSetApp(CWinApp* pApp);
// The application's m_pMainWnd, or NULL without an application.
CWnd* AfxGetMainWnd();
// TRUE when the application answers the help command.
BOOL AfxHelpEnabled();
// Starts the common controls the framework's windows use (tabs, lists, tooltips, property sheets).
void AfxInitCommonControls();

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
