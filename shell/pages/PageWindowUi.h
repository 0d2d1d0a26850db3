// A page window's side of its actions: the progress label (control 1007), the split's page
// counter (control 1008), the program's message boxes and the wait cursor; and the icons of the
// pages' tabs and buttons.
#pragma once

#include "framework/Wnd.h"
#include "shell/jobs/PageUi.h"

class CPageWindowUi : public CPageUi {
public:
    explicit CPageWindowUi(CWnd* pPage) : m_pPage(pPage) {}

    void SetProgressText(LPCWSTR lpszText) override;
    void SetCounterText(LPCWSTR lpszText) override;
    int ShowMessage(LPCWSTR lpszText, UINT nType) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    CWnd* m_pPage;
};

// The application's icons of the browse and view buttons, and a page's tab icon; icons that the
// pages load themselves are at their stored sizes and shared for the life of the process.
HICON GetBrowseIcon();
HICON GetViewIcon();
HICON LoadPageIcon(UINT nID);
