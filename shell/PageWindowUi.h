// A page window's side of its actions: the progress label (control 1007), the split's page
// counter (control 1008), the program's message boxes and the wait cursor.
#pragma once

#include "framework/Wnd.h"
#include "shell/PageUi.h"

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

// Puts the icon on the page's button (BM_SETIMAGE); the page does not own it.
void SetButtonIcon(CWnd* pPage, int nID, HICON hIcon);
// The icons of the browse and view buttons and of the pages' tabs, at their stored sizes, shared
// for the life of the process (never freed).
HICON GetBrowseIcon();
HICON GetViewIcon();
HICON LoadPageIcon(UINT nID);
