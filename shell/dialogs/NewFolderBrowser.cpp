#include "shell/dialogs/NewFolderBrowser.h"

namespace {

const wchar_t kNameSpaceClass[] = L"SHBrowseForFolder ShellNameSpace Control";

} // namespace

BEGIN_MESSAGE_MAP(CNewBrowseWnd, CWnd)
ON_BN_CLICKED(IDOK, OnOK)
ON_EN_CHANGE(IDC_BROWSE_EDIT, OnEditChange)
ON_MESSAGE(WM_BROWSE_INIT_LAYOUT, OnInitLayout)
ON_MESSAGE(WM_BROWSE_SHOW_INITIAL, OnShowInitialPath)
END_MESSAGE_MAP()

void CNewBrowseWnd::OnOK() {
    m_pBrowser->OnOK();
}

LRESULT CNewBrowseWnd::OnInitLayout(WPARAM, LPARAM) {
    m_pBrowser->OnInitLayout();
    return 1;
}

LRESULT CNewBrowseWnd::OnShowInitialPath(WPARAM wParam, LPARAM) {
    m_pBrowser->OnShowInitialPath(reinterpret_cast<HWND>(wParam));
    return 1;
}

CNewFolderBrowser::CNewFolderBrowser(LPCWSTR lpszCaption, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder,
                                     CWnd* pParentWnd, BOOL bNoNewFolderButton)
    : CFolderBrowserImpl(lpszCaption, lpszPrompt, lpszInitialFolder, pParentWnd,
                         BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE |
                             (bNoNewFolderButton ? BIF_NONEWFOLDERBUTTON : 0)),
      m_wnd(this) {}

int CALLBACK CNewFolderBrowser::BrowseCallbackProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData) {
    CNewFolderBrowser* pBrowser = reinterpret_cast<CNewFolderBrowser*>(lpData);
    if (uMsg == BFFM_INITIALIZED) {
        pBrowser->NoteDialog(hWnd);
        pBrowser->m_wnd.SubclassWindow(hWnd);
        ::PostMessageW(hWnd, WM_BROWSE_INIT_LAYOUT, reinterpret_cast<WPARAM>(hWnd), 0);
    } else if (uMsg == BFFM_SELCHANGED) {
        CString path = pBrowser->FollowSelection(reinterpret_cast<LPCITEMIDLIST>(lParam));
        HWND hEdit = pBrowser->EditBox();
        if (hEdit != NULL)
            ::SetWindowTextW(hEdit, path);
        if (pBrowser->m_bFirstSelection && ::lstrcmpiW(path, pBrowser->m_lpszInitialFolder) == 0) {
            pBrowser->m_bFirstSelection = FALSE;
            ::PostMessageW(hWnd, WM_BROWSE_SHOW_INITIAL, reinterpret_cast<WPARAM>(hWnd), 0);
        }
    }
    return 0;
}

void CNewFolderBrowser::OnInitLayout() {
    ResizeDialog();
    HWND hTree = FindTree();
    if (hTree != NULL)
        ::SetFocus(hTree);
    ::PostMessageW(m_hDialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(m_lpszInitialFolder));
}

void CNewFolderBrowser::OnShowInitialPath(HWND hDialog) {
    if (hDialog != m_hDialog)
        return;
    HWND hEdit = EditBox();
    if (hEdit != NULL)
        ::SetWindowTextW(hEdit, m_lpszInitialFolder);
}

HWND CNewFolderBrowser::FindTree() const {
    HWND hTree = ::FindWindowExW(m_hDialog, NULL, L"SysTreeView32", NULL);
    if (hTree != NULL)
        return hTree;
    HWND hNameSpace = ::FindWindowExW(m_hDialog, NULL, kNameSpaceClass, NULL);
    return hNameSpace != NULL ? ::FindWindowExW(hNameSpace, NULL, L"SysTreeView32", NULL) : NULL;
}

void CNewFolderBrowser::SplitTitleStatic() {
    HWND hTitle = ::GetDlgItem(m_hDialog, IDC_BROWSE_TITLE);
    if (hTitle == NULL)
        return;
    CRect rcTitle = ChildClientRect(hTitle);
    int nNewBottom = rcTitle.bottom / 2;
    ::SetWindowPos(hTitle, NULL, 0, 0, rcTitle.Width(), nNewBottom - rcTitle.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND hNameSpace = ::FindWindowExW(m_hDialog, NULL, kNameSpaceClass, NULL);
    if (hNameSpace == NULL)
        return;
    CRect rc = ChildClientRect(hNameSpace);
    int nTop = nNewBottom + 4;
    ::SetWindowPos(hNameSpace, NULL, rc.left, nTop, rc.Width(), rc.bottom + 2 - nTop, SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(hNameSpace, NULL, TRUE);
    ::UpdateWindow(hNameSpace);
}

void CNewFolderBrowser::ResizeDialog() {
    SplitTitleStatic();
    CRect rcBefore;
    ::GetWindowRect(m_hDialog, &rcBefore);
    MINMAXINFO mmi = {};
    ::SendMessageW(m_hDialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    int mw = mmi.ptMinTrackSize.x;
    int mh = mmi.ptMinTrackSize.y;
    const UINT kMove = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    ::SetWindowPos(m_hDialog, NULL, 0, 0, mw, mh, kMove);
    CRect rcFramed(0, 0, mw, mh);
    ::AdjustWindowRect(&rcFramed,
                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_CONTEXTHELP | DS_SETFOREGROUND |
                           DS_MODALFRAME | DS_3DLOOK,
                       FALSE);
    CSize size = NewDialogSize(CSize(rcBefore.Width(), rcBefore.Height()), CSize(mw, mh),
                               CSize(rcFramed.Width(), rcFramed.Height()));
    ::SetWindowPos(m_hDialog, NULL, 0, 0, size.cx, size.cy, kMove);
}

CSize CNewFolderBrowser::NewDialogSize(CSize before, CSize minTrack, CSize framed) {
    if (framed.cx >= before.cx && framed.cy >= before.cy)
        return CSize(minTrack.cx * 14 / 10, minTrack.cy * 16 / 10);
    return before;
}
