#include "shell/dialogs/LegacyFolderBrowser.h"

BEGIN_MESSAGE_MAP(CLegacyBrowseWnd, CWnd)
ON_BN_CLICKED(IDOK, OnOK)
ON_EN_CHANGE(IDC_BROWSE_EDIT, OnEditChange)
END_MESSAGE_MAP()

void CLegacyBrowseWnd::OnOK() {
    m_pBrowser->OnOK();
}

void CLegacyBrowseWnd::OnEditChange() {
    m_pBrowser->OnEditChange();
}

namespace {

// A child's window rectangle, in screen coordinates.
CRect ChildRect(HWND hDialog, int nID) {
    CRect rect;
    HWND hChild = ::GetDlgItem(hDialog, nID);
    if (hChild != NULL)
        ::GetWindowRect(hChild, &rect);
    return rect;
}

// Puts a child at a rectangle given in screen coordinates.
void PlaceChild(HWND hDialog, int nID, CRect rect) {
    HWND hChild = ::GetDlgItem(hDialog, nID);
    if (hChild == NULL)
        return;
    ::MapWindowPoints(NULL, hDialog, reinterpret_cast<LPPOINT>(&rect), 2);
    ::SetWindowPos(hChild, NULL, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

CLegacyFolderBrowser::CLegacyFolderBrowser(LPCWSTR lpszCaption, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder,
                                           CWnd* pParentWnd)
    : CFolderBrowserImpl(lpszCaption, lpszPrompt, lpszInitialFolder, pParentWnd, BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT),
      m_wnd(this) {}

int CALLBACK CLegacyFolderBrowser::BrowseCallbackProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData) {
    CLegacyFolderBrowser* pBrowser = reinterpret_cast<CLegacyFolderBrowser*>(lpData);
    if (uMsg == BFFM_INITIALIZED) {
        pBrowser->SetUp(hWnd);
    } else if (uMsg == BFFM_SELCHANGED) {
        CString path = pBrowser->FollowSelection(reinterpret_cast<LPCITEMIDLIST>(lParam));
        ::SendMessageW(hWnd, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(path)));
        ::SetDlgItemTextW(hWnd, IDC_BROWSE_EDIT, path);
    }
    return 0;
}

void CLegacyFolderBrowser::SetUp(HWND hDialog) {
    NoteDialog(hDialog);
    m_wnd.SubclassWindow(hDialog);
    HWND hStatus = ::GetDlgItem(hDialog, IDC_BROWSE_STATUS);
    if (hStatus != NULL)
        ::ShowWindow(hStatus, SW_HIDE);
    CreateEditBox();
    ::SendMessageW(hDialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(m_lpszInitialFolder));
    EnlargeDialog();
}

void CLegacyFolderBrowser::CreateEditBox() {
    HWND hTree = ::GetDlgItem(m_hDialog, IDC_BROWSE_TREE);
    if (hTree == NULL)
        return;
    CRect rcTree = ChildClientRect(hTree);
    HWND hEdit = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                                   rcTree.left, rcTree.top - 27, rcTree.Width(), 23, m_hDialog, NULL,
                                   ::GetModuleHandleW(NULL), NULL);
    if (hEdit == NULL)
        return;
    ::SetWindowLongW(hEdit, GWL_ID, IDC_BROWSE_EDIT);
    ::ShowWindow(hEdit, SW_SHOW);
    ::SendMessageW(hEdit, WM_SETFONT, ::SendMessageW(m_hDialog, WM_GETFONT, 0, 0), TRUE);
}

void CLegacyFolderBrowser::OnEditChange() {
    m_szPath[0] = L'\0';
    ::GetDlgItemTextW(m_hDialog, IDC_BROWSE_EDIT, m_szPath, MAX_PATH);
    ::SendMessageW(m_hDialog, BFFM_ENABLEOK, 0, m_szPath[0] != L'\0');
}

void CLegacyFolderBrowser::EnlargeDialog() {
    CRect rcWindow;
    ::GetWindowRect(m_hDialog, &rcWindow);
    ::SetWindowPos(m_hDialog, NULL, 0, 0, rcWindow.Width() * 3 / 2, rcWindow.Height() * 3 / 2,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect W;
    ::GetWindowRect(m_hDialog, &W);
    CRect T = ChildRect(m_hDialog, IDC_BROWSE_TITLE);
    int M = T.left - W.left;

    CRect rcCancel = ChildRect(m_hDialog, IDCANCEL);
    int cxCancel = rcCancel.Width();
    rcCancel = CRect(W.right - M - cxCancel, T.top, W.right - M, T.top + rcCancel.Height());
    PlaceChild(m_hDialog, IDCANCEL, rcCancel);

    CRect rcOK = ChildRect(m_hDialog, IDOK);
    int nOKLeft = rcCancel.left - cxCancel - 8;
    PlaceChild(m_hDialog, IDOK, CRect(nOKLeft, T.top, nOKLeft + rcOK.Width(), T.top + rcOK.Height()));

    CRect rcEdit = ChildRect(m_hDialog, IDC_BROWSE_EDIT);
    rcEdit.right = W.right - M;
    PlaceChild(m_hDialog, IDC_BROWSE_EDIT, rcEdit);

    CRect rcTree = ChildRect(m_hDialog, IDC_BROWSE_TREE);
    rcTree.right = W.right - M;
    rcTree.bottom = W.bottom - M;
    PlaceChild(m_hDialog, IDC_BROWSE_TREE, rcTree);
}
