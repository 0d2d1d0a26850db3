#include "framework/Dialog.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, have no object yet; FALSE
    // gives them the default dialog processing.
    if (message != WM_INITDIALOG || CWnd::FromHandlePermanent(hWnd) != NULL)
        return FALSE;
    CDialog* pDialog = reinterpret_cast<CDialog*>(lParam);
    if (pDialog == NULL || !pDialog->SubclassWindow(hWnd))
        return TRUE;
    return AfxCallWndProc(pDialog, hWnd, message, wParam, lParam);
}

LPCDLGTEMPLATEW CDialog::LoadDialogTemplate(UINT nIDTemplate) {
    HINSTANCE hInstance = ::GetModuleHandleW(NULL);
    HRSRC hResource = ::FindResourceW(hInstance, MAKEINTRESOURCEW(nIDTemplate), MAKEINTRESOURCEW(5)); // RT_DIALOG
    if (hResource == NULL)
        return NULL;
    HGLOBAL hTemplate = ::LoadResource(hInstance, hResource);
    // The locked memory belongs to the loaded module and is not freed by the caller.
    return hTemplate != NULL ? static_cast<LPCDLGTEMPLATEW>(::LockResource(hTemplate)) : NULL;
}

BOOL CDialog::CreateFromTemplate(HWND hOwner) {
    LPCDLGTEMPLATEW pTemplate = LoadDialogTemplate(m_nIDTemplate);
    if (pTemplate == NULL)
        return FALSE;
    HWND hWnd = ::CreateDialogIndirectParamW(::GetModuleHandleW(NULL), pTemplate, hOwner, &AfxDlgProc,
                                             reinterpret_cast<LPARAM>(this));
    // A window handle alone is not success: AfxDlgProc must also have attached this object to it
    // during the call.
    return hWnd != NULL && m_hWnd == hWnd;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    CWnd* pOwner = GetSafeOwner(pParentWnd);
    return CreateFromTemplate(pOwner != NULL ? pOwner->m_hWnd : NULL);
}

INT_PTR CDialog::DoModal() {
    HWND hOwner = BeginModalOwner(m_pParentWnd);
    // Stays the result when creation fails before EndDialog has stored another one.
    m_nModalResult = -1;
    m_bContinueModal = TRUE; // EndDialog inside OnInitDialog ends the dialog before the loop
    m_bInModalLoop = TRUE;
    if (CreateFromTemplate(hOwner)) {
        if (m_bContinueModal) {
            // A template without WS_VISIBLE creates a hidden window, which has to be shown before
            // the loop waits for input.
            if (!IsWindowVisible())
                ShowWindow(SW_SHOWNORMAL);
            RunModalLoop();
        }
    }
    m_bInModalLoop = FALSE;
    m_bContinueModal = FALSE;
    // Also reached when creation failed, to match BeginModalOwner above.
    EndModalOwner();
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
    if (m_bInModalLoop) {
        EndModalLoop(nResult);
        // The window is hidden rather than destroyed, since the modal loop still has to return to
        // DoModal.
        if (m_hWnd != NULL)
            ::ShowWindow(m_hWnd, SW_HIDE);
    } else if (m_hWnd != NULL) {
        DestroyWindow();
    }
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    CRect before;
    GetWindowRect(&before);
    const DWORD dwStyleBefore = GetStyle();
    LRESULT result = OnInitDialog();
    CenterIfLeftInPlace(before, dwStyleBefore);
    return result;
}

void CDialog::CenterIfLeftInPlace(const CRect& before, DWORD dwStyleBefore) {
    // A template's position counts from the top-left corner of the owner's client area: a modal
    // dialog that neither placed nor showed itself would open pinned there.
    if (!m_bInModalLoop || m_hWnd == NULL || ((dwStyleBefore | GetStyle()) & (WS_CHILD | WS_VISIBLE)) != 0)
        return;
    CRect after;
    GetWindowRect(&after);
    if (::EqualRect(&after, &before))
        CenterWindow();
}

BOOL CDialog::OnInitDialog() {
    // The lists are filled before UpdateData because DDX_CBIndex selects by index, which needs the
    // items to be there.
    ExecuteDlgInit(m_nIDTemplate);
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    // A child dialog (a property page) leaves the keyboard to its top-level window.
    if (m_hWnd == NULL || (GetStyle() & WS_CHILD))
        return FALSE;
    // Handles keys such as Tab, Enter and Esc. TRUE means the message has been processed and must
    // not be dispatched again.
    return ::IsDialogMessageW(m_hWnd, pMsg);
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    // Unlike a plain SetFocus, this message lets the dialog manager update the default button as
    // well. TRUE says that wParam is a window handle.
    if (pWndCtrl != NULL)
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), TRUE);
}

BOOL CDialog::ExecuteDlgInit(UINT nIDTemplate) {
    HINSTANCE hInstance = ::GetModuleHandleW(NULL);
    HRSRC hResource = ::FindResourceW(hInstance, MAKEINTRESOURCEW(nIDTemplate), RT_DLGINIT);
    if (hResource == NULL)
        return TRUE; // a template without combo or list data
    HGLOBAL hData = ::LoadResource(hInstance, hResource);
    const BYTE* pData = hData != NULL ? static_cast<const BYTE*>(::LockResource(hData)) : NULL;
    DWORD nSize = ::SizeofResource(hInstance, hResource);
    if (pData == NULL)
        return FALSE;

    // Entries are packed without padding: one with the text "ab" takes 4 header bytes and 3 text
    // bytes, so nPos grows by 7 and the next entry starts at an odd offset. The words are
    // therefore read with memcpy.
    DWORD nPos = 0;
    for (;;) {
        WORD header[2];
        if (nPos + sizeof(WORD) > nSize)
            return FALSE;
        std::memcpy(&header[0], pData + nPos, sizeof(WORD));
        if (header[0] == 0)
            return TRUE;
        if (nPos + sizeof(header) > nSize)
            return FALSE;
        std::memcpy(&header[1], pData + nPos + sizeof(WORD), sizeof(WORD));
        nPos += sizeof(header);
        const BYTE* pText = pData + nPos;
        // The search is bounded by the resource size, so text without a terminator makes the data
        // malformed instead of running past the end.
        const void* pEnd = std::memchr(pText, 0, nSize - nPos);
        if (pEnd == NULL)
            return FALSE;
        int nBytes = static_cast<int>(static_cast<const BYTE*>(pEnd) - pText);
        nPos += static_cast<DWORD>(nBytes) + 1;
        // nPos already points past this entry, so other messages are skipped without losing the
        // place.
        if (header[1] != CB_ADDSTRING && header[1] != LB_ADDSTRING)
            continue;
        CString text;
        // The first call measures and the second converts. nBytes excludes the terminator, so
        // ReleaseBuffer sets the length; an empty text gives 0 and is added as an empty item.
        int nChars = ::MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(pText), nBytes, NULL, 0);
        if (nChars > 0) {
            ::MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(pText), nBytes, text.GetBuffer(nChars), nChars);
            text.ReleaseBuffer(nChars);
        }
        SendDlgItemMessage(header[0], header[1], 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(text)));
    }
}
