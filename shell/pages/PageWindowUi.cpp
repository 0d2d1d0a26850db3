#include "shell/pages/PageWindowUi.h"

#include "framework/MessageBox.h"
#include "res/resource.h"
#include "shell/dialogs/FolderBrowser.h"
#include "shell/dialogs/SingleFileSel.h"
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

void SetPagePath(CWnd* pPage, CString& member, LPCWSTR lpszPath) {
    pPage->UpdateData(TRUE);
    member = lpszPath;
    pPage->UpdateData(FALSE);
}

const wchar_t TIFF_FILE_FILTER[] = L"TIFF Files(*.tif;*.tiff)|*.tif;*.tiff|All Files(*.*)|*.*||";

BOOL ChooseFile(CWnd* pPage, BOOL bOpen, LPCWSTR lpszDefExt, DWORD dwFlags, LPCWSTR lpszFilter, CString* pPath) {
    CSingleFileSel dialog(bOpen, lpszDefExt, NULL, dwFlags, lpszFilter, pPage);
    dialog.m_ofn.lpstrTitle = L"选择文件";
    if (dialog.DoModal() != IDOK)
        return FALSE;
    *pPath = dialog.GetPathName();
    return TRUE;
}

BOOL ChooseFolder(CWnd* pPage, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder, BOOL bNoNewFolderButton, CString* pPath) {
    // The dialog keeps the pointer, not a copy, until it has ended.
    WCHAR szInitial[MAX_PATH];
    lstrcpynW(szInitial, lpszInitialFolder, MAX_PATH);
    CFolderBrowser dialog(L"选择存放 TIFF 文件的文件夹", lpszPrompt, szInitial, pPage, FALSE, NULL, bNoNewFolderButton);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    *pPath = dialog.GetPath();
    return TRUE;
}

void UseTabIcon(CPropertyPage* pPage, UINT nIconId) {
    pPage->m_psp.dwFlags |= PSP_USEHICON;
    pPage->m_psp.hIcon = LoadPageIcon(nIconId);
}

void SetPageButtonIcons(CWnd* pPage, int nViewButton, int nOtherViewButton) {
    const struct {
        int nID;
        HICON hIcon;
    } buttons[] = {{IDC_BROWSE_SOURCE, GetBrowseIcon()},
                   {IDC_BROWSE_OUTPUT, GetBrowseIcon()},
                   {nViewButton, GetViewIcon()},
                   {nOtherViewButton, GetViewIcon()}};
    for (const auto& button : buttons)
        pPage->SendDlgItemMessage(button.nID, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(button.hIcon));
}

void AttachProgressLabel(CWnd* pPage, CEllipsisStatic& label) {
    label.SubclassDlgItem(IDC_PROGRESS, pPage);
    label.m_bPathEllipsis = TRUE;
}

// The application object loads the button icons at its start-up; a program without it (the tests,
// the preview) has the pages load them.
HICON GetBrowseIcon() {
    CVarnoltApp* pApp = dynamic_cast<CVarnoltApp*>(AfxGetApp());
    return pApp != NULL && pApp->m_hIconBrowse != NULL ? pApp->m_hIconBrowse : LoadPageIcon(IDI_BROWSE);
}

HICON GetViewIcon() {
    CVarnoltApp* pApp = dynamic_cast<CVarnoltApp*>(AfxGetApp());
    return pApp != NULL && pApp->m_hIconView != NULL ? pApp->m_hIconView : LoadPageIcon(IDI_VIEW);
}

HICON LoadPageIcon(UINT nID) {
    return static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(NULL), MAKEINTRESOURCEW(nID), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR | LR_SHARED));
}
