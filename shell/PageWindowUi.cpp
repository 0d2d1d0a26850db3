#include "shell/PageWindowUi.h"

#include "framework/MessageBox.h"
#include "res/resource.h"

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

void SetButtonIcon(CWnd* pPage, int nID, HICON hIcon) {
    pPage->SendDlgItemMessage(nID, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon));
}

HICON GetBrowseIcon() {
    return LoadPageIcon(IDI_BROWSE);
}

HICON GetViewIcon() {
    return LoadPageIcon(IDI_VIEW);
}

HICON LoadPageIcon(UINT nID) {
    return static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(NULL), MAKEINTRESOURCEW(nID), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR | LR_SHARED));
}
