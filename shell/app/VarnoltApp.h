// The application object. Its start-up runs the whole program: it waits for an instance that
// restarted it, prepares the settings and the error log, loads the pages' button icons and runs
// the main sheet modally; the process ends when the sheet closes, with no message loop.
#pragma once

#include "framework/WinApp.h"

class CMainSheet;

class CVarnoltApp : public CWinApp {
public:
    CVarnoltApp();
    ~CVarnoltApp() override = default;

    BOOL InitInstance() override;
    int ExitInstance() override;

    HICON m_hIconBrowse; // icon 130, the pages' browse buttons
    HICON m_hIconView;   // icon 132, the pages' view buttons

protected:
    // The settings file and the error log beside the program, ready for the pages.
    void PrepareSettingsAndLog();
    void LoadButtonIcons();
    // Runs the sheet modally as the main window, with the program's icon, and deletes it.
    void RunMainSheet(CMainSheet* pSheet);

    DECLARE_MESSAGE_MAP()
};

// The program's application object.
CVarnoltApp* GetVarnoltApp();
