/*
 * Runs the system's open or save dialog on a record that points into the dialog object's own
 * buffers. The constructor fills the record; DoModal clears the name buffer's tail and hands the
 * record to RunSystemDialog, which returns once the dialog has closed. Meanwhile the hook finds
 * the object through lCustData and subclasses the dialog window, so that later notifications
 * arrive in OnNotify. The chosen path comes back in m_szFileName, from which GetFileName cuts the
 * folder.
 */
#include "framework/FileDialog.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {

// The explorer-style hook: attaches the object at WM_INITDIALOG (lParam is the record, whose
// lCustData names the object); the object's map sees every later message.
UINT_PTR CALLBACK FileDialogHookProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Before WM_INITDIALOG there is no object to receive a message, and after it the subclassed
    // window delivers messages itself. Returning 0 leaves the message to the default processing.
    if (message != WM_INITDIALOG || CWnd::FromHandlePermanent(hWnd) != NULL)
        return 0;
    const OPENFILENAMEW* pRecord = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    CFileDialog* pDialog = pRecord != NULL ? reinterpret_cast<CFileDialog*>(pRecord->lCustData) : NULL;
    if (pDialog == NULL || !pDialog->SubclassWindow(hWnd))
        return TRUE;
    // This message was already on its way when the window was subclassed, so it is passed on by
    // hand; the object would miss it otherwise.
    return static_cast<UINT_PTR>(AfxCallWndProc(pDialog, hWnd, message, wParam, lParam));
}

} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags,
                         LPCWSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(0, pParentWnd), m_ofn(), m_bOpenFileDialog(bOpenFileDialog) {
    // The record wants the extension without its dot.
    if (lpszDefExt != NULL)
        m_strDefExt = lpszDefExt[0] == L'.' ? lpszDefExt + 1 : lpszDefExt;
    if (lpszFileName != NULL)
        lstrcpynW(m_szFileName, lpszFileName, MAX_PATH);
    if (lpszFilter != NULL) {
        m_strFilter = lpszFilter;
        // The record takes null-separated strings: "Text|*.txt||" becomes "Text", "*.txt" and a
        // closing empty string.
        for (int i = 0; i < m_strFilter.GetLength(); ++i) {
            if (m_strFilter[i] == L'|')
                m_strFilter.SetAt(i, L'\0');
        }
    }
    m_ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    m_ofn.hInstance = ::GetModuleHandleW(NULL);
    m_ofn.lpstrFilter = lpszFilter != NULL ? static_cast<LPCWSTR>(m_strFilter) : NULL;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = MAX_PATH;
    m_ofn.lpstrDefExt = lpszDefExt != NULL ? static_cast<LPCWSTR>(m_strDefExt) : NULL;
    m_ofn.Flags = dwFlags | OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLESIZING;
    m_ofn.lpfnHook = &FileDialogHookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
}

CString CFileDialog::GetFileName() const {
    LPCWSTR pSlash = wcsrchr(m_szFileName, L'\\');
    return pSlash != NULL ? CString(pSlash + 1) : CString(m_szFileName);
}

void CFileDialog::ClearFileNameTail() {
    // With "a.tif" as the initial name, the 255 characters from index 5 on are zeroed.
    size_t nLength = wcslen(m_szFileName);
    std::memset(m_szFileName + nLength, 0, (MAX_PATH - nLength) * sizeof(WCHAR));
}

BOOL CFileDialog::RunSystemDialog(OPENFILENAMEW* pRecord) {
    CWnd* pOwner = GetSafeOwner(m_pParentWnd);
    pRecord->hwndOwner = pOwner != NULL ? pOwner->m_hWnd : NULL;
    HWND hFocus = ::GetFocus();
    BOOL bChosen = m_bOpenFileDialog ? ::GetOpenFileNameW(pRecord) : ::GetSaveFileNameW(pRecord);
    // The window that had the focus may have been destroyed while the dialog ran.
    if (hFocus != NULL && ::IsWindow(hFocus))
        ::SetFocus(hFocus);
    return bChosen;
}

INT_PTR CFileDialog::DoModal() {
    ClearFileNameTail();
    return RunSystemDialog(&m_ofn) ? IDOK : IDCANCEL;
}

BOOL CFileDialog::OnInitDialog() {
    return TRUE;
}

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader != NULL && pHeader->code == CDN_INITDONE) {
        OnInitDone();
        *pResult = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}
