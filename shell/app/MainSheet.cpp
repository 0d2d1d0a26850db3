#include "shell/app/MainSheet.h"

#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "services/FileHelpers.h"
#include "services/SettingsStore.h"
#include "shell/dialogs/AboutDlg.h"
#include "shell/pages/DlgDump.h"
#include "shell/pages/DlgMergeFile.h"
#include "shell/pages/DlgSplit.h"
#include "shell/controls/FileDropEdit.h"
#include "shell/dialogs/PageSelDlg.h"
#include "shell/app/Restart.h"
#include "shell/app/TemplateWindow.h"

#include <shlwapi.h>
#include <stddef.h>
#include <string.h>

namespace {

const WCHAR kHidePageSection[] = L"HidePage";
const int kKeyChars = 32;    // "Page_%d" with room for 31 characters
const int kValueChars = 512; // a hidden-page value with room for 511 characters

const WCHAR kRestoreQuestion[] = L"您确信您真的想将所有参数恢复成缺省值吗？";
const WCHAR kExitQuestion[] = L"您所更改的设置将在下次启动本软件时生效。您现在想退出吗？";
const WCHAR kRestartQuestion[] = L"您所更改的设置将在下次启动本软件时生效。您现在想重新启动吗？";
const WCHAR kRestartFailed[] = L"由于种种原因，重新启动失败，请在退出后重新运行本软件。";
const WCHAR kHelpMissing[] = L"抱歉，帮助文件已丢失，请重新下载完整软件包。";

BOOL Ask(LPCWSTR lpszQuestion, UINT nDefaultButton = MB_DEFBUTTON1) {
    return AfxMessageBox(lpszQuestion, MB_YESNO | MB_ICONEXCLAMATION | nDefaultButton) == IDYES;
}

void Tell(LPCWSTR lpszMessage) {
    AfxMessageBox(lpszMessage, MB_OK | MB_ICONEXCLAMATION);
}

// Position and size of a dialog template in dialog units, from either form of its header.
CRect TemplateRect(const void* pTemplate) {
    const WORD* pWords = static_cast<const WORD*>(pTemplate);
    const BYTE* pBytes = static_cast<const BYTE*>(pTemplate);
    // DLGTEMPLATEEX: version, 0xFFFF, help id, extended style, style, item count, then x, y, cx, cy.
    // DLGTEMPLATE: style, extended style, item count, then x, y, cx, cy.
    size_t nOffset = pWords[1] == 0xFFFF ? 2 + 2 + 4 + 4 + 4 + 2 : 4 + 4 + 2;
    short coords[4];
    memcpy(coords, pBytes + nOffset, sizeof(coords));
    return CRect(coords[0], coords[1], coords[0] + coords[2], coords[1] + coords[3]);
}

} // namespace

IMPLEMENT_DYNAMIC(CMainSheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CMainSheet, CPropertySheet)
ON_WM_DESTROY()
ON_WM_ACTIVATE()
ON_WM_DROPFILES()
END_MESSAGE_MAP()

CMainSheet::CMainSheet(LPCWSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(pszCaption, pParentWnd, iSelectPage), m_pPages() {
    m_pPages[0] = new CDlgMergeFile;
    m_pPages[1] = new CDlgSplit;
    m_pPages[2] = new CDlgDump;

    DWORD dwHidden = ReadHiddenPages();
    for (int i = 0; i < MAX_PAGE_SLOTS; ++i)
        if (m_pPages[i] != NULL && !(dwHidden & (1u << i)))
            AddPage(m_pPages[i]);
    // A choice that hides every page is ignored for this run; it stays in the file.
    if (GetPageCount() == 0)
        for (int i = 0; i < MAX_PAGE_SLOTS; ++i)
            if (m_pPages[i] != NULL)
                AddPage(m_pPages[i]);
    if (GetPageCount() == 0)
        Tell(L"内存不足。");
    EnableControls();
}

CMainSheet::~CMainSheet() {
    for (CFontablePage*& pPage : m_pPages) {
        delete pPage;
        pPage = NULL;
    }
}

CFontablePage* CMainSheet::GetPageSlot(int nSlot) const {
    return nSlot >= 0 && nSlot < MAX_PAGE_SLOTS ? m_pPages[nSlot] : NULL;
}

CString CMainSheet::PageKey(int nSlot) const {
    WCHAR szKey[kKeyChars];
    wnsprintfW(szKey, kKeyChars, L"Page_%d", static_cast<int>(m_pPages[nSlot]->GetTemplateID()));
    return szKey;
}

DWORD CMainSheet::ReadHiddenPages() const {
    DWORD dwMask = 0;
    for (int i = 0; i < MAX_PAGE_SLOTS; ++i) {
        if (m_pPages[i] == NULL)
            continue;
        WCHAR szValue[kValueChars];
        ::GetPrivateProfileStringW(kHidePageSection, PageKey(i), L"", szValue, kValueChars, g_szIniPath);
        if (szValue[0] != L'\0')
            dwMask |= 1u << i;
    }
    return dwMask;
}

void CMainSheet::WriteHiddenPages(DWORD dwMask) const {
    ::WritePrivateProfileStringW(kHidePageSection, NULL, NULL, g_szIniPath);
    for (int i = 0; i < MAX_PAGE_SLOTS; ++i)
        if (m_pPages[i] != NULL && (dwMask & (1u << i)))
            ::WritePrivateProfileStringW(kHidePageSection, PageKey(i), L"1", g_szIniPath);
}

void CMainSheet::BuildPropPageArray() {
    // Records of the form that carries header texts (left empty), each page's template prepared
    // by the page itself so that it keeps its own font.
    const UINT nRecordSize = PROPSHEETPAGEW_V2_SIZE;
    BYTE* pRecords = AllocPageArray(nRecordSize);
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* pPage = GetPage(i);
        PROPSHEETPAGEW* pRecord = reinterpret_cast<PROPSHEETPAGEW*>(pRecords + i * nRecordSize);
        memcpy(pRecord, &pPage->m_psp, PROPSHEETPAGEW_V1_SIZE);
        pRecord->dwSize = nRecordSize;
        static_cast<CFontablePage*>(pPage)->PreProcessPageTemplate(*pRecord, FALSE);
    }
}

BOOL CMainSheet::OnInitDialog() {
    BOOL bResult = CPropertySheet::OnInitDialog();
    ModifyStyle(0, WS_MINIMIZEBOX);
    ModifyStyleEx(0, WS_EX_ACCEPTFILES);
    ::AppendMenuW(GetSystemMenu(FALSE), MF_STRING, SC_MINIMIZE, L"最小化");
    m_tab.AttachToSheet(this);
    FitToPageFont();
    SetupButtons();
    EnableControls();
    return bResult;
}

void CMainSheet::EnableControls() {
    if (m_tab.m_hWnd == NULL)
        return;
    for (int i = 0; i < MAX_PAGE_SLOTS; ++i)
        m_tab.SetTabUsable(i, TRUE);
    for (UINT nID : {static_cast<UINT>(ID_APPLY_NOW), static_cast<UINT>(IDOK), static_cast<UINT>(IDHELP),
                     static_cast<UINT>(ID_DISPLAY_SETTINGS)}) {
        HWND hButton = ::GetDlgItem(m_hWnd, static_cast<int>(nID));
        if (hButton != NULL)
            ::EnableWindow(hButton, TRUE);
    }
}

void CMainSheet::FitToPageFont() {
    AdoptPageFont();
    ShrinkToPages(GetPageSizeDelta());
}

void CMainSheet::AdoptPageFont() {
    CPropertyPage* pFirst = GetPage(0);
    if (pFirst == NULL)
        return;
    LOGFONTW lf = {};
    if (!CTemplateWindow(pFirst->GetTemplateID(), this).GetLogFont(&lf))
        return;
    m_fontPage.DeleteObject();
    m_fontPage.CreateFontIndirect(&lf);
    SetFont(&m_fontPage, TRUE);
    if (m_tab.m_hWnd != NULL)
        m_tab.SetFont(&m_fontPage, TRUE);
}

SIZE CMainSheet::GetPageSizeDelta() {
    SIZE delta = {0, 0};
    CPropertyPage* pPage = GetActivePage();
    if (pPage == NULL || pPage->m_hWnd == NULL)
        return delta;
    HINSTANCE hInstance = pPage->m_psp.hInstance != NULL ? pPage->m_psp.hInstance : ::GetModuleHandleW(NULL);
    HRSRC hResource = ::FindResourceW(hInstance, pPage->m_psp.pszTemplate, RT_DIALOG);
    HGLOBAL hTemplate = hResource != NULL ? ::LoadResource(hInstance, hResource) : NULL;
    const void* pTemplate = hTemplate != NULL ? ::LockResource(hTemplate) : NULL;
    if (pTemplate == NULL)
        return delta;
    CRect needed = TemplateRect(pTemplate);
    ::MapDialogRect(pPage->m_hWnd, &needed);
    CRect client;
    pPage->GetClientRect(&client);
    delta.cx = client.Width() - needed.Width();
    delta.cy = client.Height() - needed.Height();
    return delta;
}

void CMainSheet::ShrinkToPages(SIZE delta) {
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(NULL, 0, 0, window.Width() - delta.cx, window.Height() - delta.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_tab.m_hWnd != NULL) {
        CRect tab;
        m_tab.GetWindowRect(&tab);
        ScreenToClient(&tab);
        m_tab.SetWindowPos(NULL, 0, 0, tab.Width() - delta.cx, tab.Height() - delta.cy,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (UINT nID : {static_cast<UINT>(ID_APPLY_NOW), static_cast<UINT>(IDOK), static_cast<UINT>(IDHELP),
                     static_cast<UINT>(IDCANCEL)})
        MoveButton(nID, -delta.cx, -delta.cy);
    if (GetPageCount() > 1)
        SetActivePage(1);
    CenterWindow();
    SetActivePage(0);
}

void CMainSheet::MoveButton(UINT nID, int dx, int dy) {
    HWND hButton = ::GetDlgItem(m_hWnd, static_cast<int>(nID));
    if (hButton == NULL)
        return;
    ::SendMessageW(hButton, WM_SETFONT, reinterpret_cast<WPARAM>(m_fontPage.GetSafeHandle()), TRUE);
    CRect rect;
    ::GetWindowRect(hButton, &rect);
    ScreenToClient(&rect);
    ::SetWindowPos(hButton, NULL, rect.left + dx, rect.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainSheet::SetupButtons() {
    SetDlgItemText(ID_APPLY_NOW, L"关于");
    // The sheet enables Apply only while a page is flagged as changed; nothing clears the flag.
    if (GetPage(0) != NULL)
        GetPage(0)->SetModified(TRUE);
    SetDlgItemText(IDOK, L"恢复");
    HWND hCancel = ::GetDlgItem(m_hWnd, IDCANCEL);
    if (hCancel == NULL)
        return;
    ::ShowWindow(hCancel, SW_HIDE);
    CRect rect;
    ::GetWindowRect(hCancel, &rect);
    ScreenToClient(&rect);
    m_btnDisplaySettings.Create(L"显示设置", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, rect, this,
                                ID_DISPLAY_SETTINGS);
    m_btnDisplaySettings.SetFont(&m_fontPage, TRUE);
}

BOOL CMainSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case ID_APPLY_NOW:
        OnAbout();
        return TRUE;
    case IDHELP:
    case ID_HELP:
        OnHelp();
        return TRUE;
    case IDOK:
        OnRestoreDefaults();
        return TRUE;
    case ID_DISPLAY_SETTINGS:
        OnDisplaySettings();
        return TRUE;
    default:
        return CPropertySheet::OnCommand(wParam, lParam);
    }
}

void CMainSheet::OnAbout() {
    CAboutDlg about(NULL);
    about.DoModal();
}

void CMainSheet::OnHelp() {
    CString path = AfxGetApp() != NULL ? AfxGetApp()->m_pszHelpFilePath : L"";
    int nDot = path.ReverseFind(L'.');
    if (nDot >= 0)
        path = path.Left(nDot);
    path += L".htm";
    if (::PathFileExistsW(path))
        OpenWithShell(path);
    else
        Tell(kHelpMissing);
}

void CMainSheet::OnRestoreDefaults() {
    // Enter in a page's path edit presses the sheet's default button, which restores the defaults:
    // a second Enter must not delete the settings, so No is the question's default answer.
    if (!Ask(kRestoreQuestion, MB_DEFBUTTON2))
        return;
    DWORD dwHidden = ReadHiddenPages();
    DeleteFileSilently(g_szIniPath, FALSE);
    g_ParaBlock.Reset();
    for (CFontablePage* pPage : m_pPages)
        if (pPage != NULL)
            pPage->ReloadSettings();
    // The deleted file hid some pages: they come back at the next start.
    if (dwHidden != 0 && Ask(kExitQuestion))
        PostMessage(WM_COMMAND, IDCANCEL);
}

void CMainSheet::OnDisplaySettings() {
    CPageSelDlg dialog(NULL);
    DWORD dwOld = ReadHiddenPages();
    dialog.m_dwHiddenMask = dwOld;
    if (dialog.DoModal() != IDOK || dialog.m_dwHiddenMask == dwOld)
        return;
    WriteHiddenPages(dialog.m_dwHiddenMask);
    if (!Ask(kRestartQuestion))
        return;
    if (!RestartProgram())
        Tell(kRestartFailed);
    PostMessage(WM_COMMAND, IDCANCEL);
}

void CMainSheet::OnDropFiles(HDROP hDropInfo) {
    // The same rule as the edits' own drop: a path too long for the pages is not cut, it is refused.
    const CString path = CFileDropEdit::FirstDroppedFile(hDropInfo);
    ::DragFinish(hDropInfo);
    CPropertyPage* pPage = GetActivePage();
    if (!path.IsEmpty() && pPage != NULL && pPage->m_hWnd != NULL)
        pPage->SendMessage(WM_FILE_DROPPED, reinterpret_cast<WPARAM>(static_cast<LPCWSTR>(path)), 0);
    Default();
}

void CMainSheet::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
    CPropertySheet::OnActivate(nState, pWndOther, bMinimized);
    if (nState != WA_INACTIVE && m_tab.m_hWnd != NULL)
        ::RedrawWindow(m_tab.m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CMainSheet::OnDestroy() {
    m_fontPage.DeleteObject();
    CPropertySheet::OnDestroy();
}
