/*
 * Carries a job's progress, counter and messages to its page's window, and finds the icons for
 * tabs and buttons.
 */
#include "shell/pages/PageWindowUi.h"

#include "framework/MessageBox.h"
#include "res/resource.h"
#include "shell/app/VarnoltApp.h"

void CPageWindowUi::SetProgressText(LPCWSTR lpszText) {
    m_pPage->SetDlgItemText(IDC_PROGRESS, lpszText);
}

void CPageWindowUi::SetCounterText(LPCWSTR lpszText) {
    m_pPage->SetDlgItemText(IDC_SPLIT_COUNTER, lpszText);
}

int CPageWindowUi::ShowMessage(LPCWSTR lpszText, UINT nType) {
    return AfxMessageBox(lpszText, nType);
}

void CPageWindowUi::BeginWaitCursor() {
    AfxBeginWaitCursor();
}

void CPageWindowUi::EndWaitCursor() {
    AfxEndWaitCursor();
}

// The application object loads the button icons at its start-up; a program without it (the tests,
// the preview) has the pages load them.
HICON GetBrowseIcon() {
    // The cast gives null without an application object as well as for one of another class.
    CVarnoltApp* pApp = dynamic_cast<CVarnoltApp*>(AfxGetApp());
    return pApp != NULL && pApp->m_hIconBrowse != NULL ? pApp->m_hIconBrowse : LoadPageIcon(IDI_BROWSE);
}

HICON GetViewIcon() {
    CVarnoltApp* pApp = dynamic_cast<CVarnoltApp*>(AfxGetApp());
    return pApp != NULL && pApp->m_hIconView != NULL ? pApp->m_hIconView : LoadPageIcon(IDI_VIEW);
}

HICON LoadPageIcon(UINT nID) {
    // LR_SHARED icons belong to the system and must not be destroyed; sizes of 0 without
    // LR_DEFAULTSIZE mean the resource's own.
    return static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(NULL), MAKEINTRESOURCEW(nID), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR | LR_SHARED));
}
