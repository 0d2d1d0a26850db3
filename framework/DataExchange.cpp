/*
 * Moves values between controls and members. UpdateData hands a CDataExchange to the virtual
 * DoDataExchange, whose overrides call the DDX functions, and m_bSaveAndValidate picks the
 * direction. Preparing a control records it, so that Fail can focus it before throwing the
 * CUserException that UpdateData turns into FALSE. A control that is missing is skipped and its
 * member stays as it was.
 */
#include "framework/DataExchange.h"

#include "framework/MessageBox.h"
#include "framework/Wnd.h"

#include <climits>

IMPLEMENT_DYNAMIC(CUserException, CException)

HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND hControl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (hControl != NULL) {
        m_hWndLastControl = hControl;
        // Cleared for each control, so that a check box prepared after an edit does not get
        // EM_SETSEL in Fail; PrepareEditCtrl sets it again after this call.
        m_bEditLastControl = FALSE;
    }
    return hControl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND hControl = PrepareCtrl(nIDC);
    if (hControl != NULL)
        m_bEditLastControl = TRUE;
    return hControl;
}

void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_hWndLastControl != NULL) {
        ::SetFocus(m_hWndLastControl);
        // The range 0 to -1 selects the whole text, so typing replaces the refused entry.
        if (m_bEditLastControl)
            ::SendMessageW(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    throw new CUserException;
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL AfxParseInt(LPCWSTR lpszText, int* pValue) {
    const wchar_t* p = lpszText;
    while (*p == L' ' || *p == L'\t')
        ++p;
    bool bNegative = false;
    if (*p == L'-' || *p == L'+')
        bNegative = *p++ == L'-';
    // At least one digit must follow the sign, so an empty text and a lone "-" are refused.
    if (*p < L'0' || *p > L'9')
        return FALSE;
    long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + (*p - L'0');
        // The bound is one above INT_MAX so that the digits of INT_MIN, 2147483648, get through
        // before the sign is applied. Stopping here also keeps long digit runs from overflowing
        // value.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return FALSE;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    if (*p != L'\0')
        return FALSE;
    if (bNegative)
        value = -value;
    // 2147483648 is refused here, while -2147483648 passes as INT_MIN.
    if (value > INT_MAX || value < INT_MIN)
        return FALSE;
    *pValue = static_cast<int>(value);
    return TRUE;
}

namespace {

CString ControlText(HWND hControl) {
    CString text;
    int nLength = ::GetWindowTextLengthW(hControl);
    int nCopied = ::GetWindowTextW(hControl, text.GetBuffer(nLength), nLength + 1);
    text.ReleaseBuffer(nCopied > 0 ? nCopied : 0);
    return text;
}

} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND hControl = pDX->PrepareEditCtrl(nIDC);
    if (hControl == NULL)
        return;
    if (pDX->m_bSaveAndValidate)
        value = ControlText(hControl);
    else
        ::SetWindowTextW(hControl, value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    HWND hControl = pDX->PrepareEditCtrl(nIDC);
    if (hControl == NULL)
        return;
    if (pDX->m_bSaveAndValidate) {
        // AfxParseInt writes only on success, so a refused text leaves the member unchanged.
        if (!AfxParseInt(ControlText(hControl), &value)) {
            AfxMessageBox(AFX_IDP_PARSE_INT_TEXT, MB_OK | MB_ICONEXCLAMATION);
            pDX->Fail();
        }
    } else {
        CString text;
        text.Format(L"%d", value);
        ::SetWindowTextW(hControl, text);
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND hControl = pDX->PrepareCtrl(nIDC);
    if (hControl == NULL)
        return;
    // Only states 0 to 2 are written to the button; a member holding 5 or -1 shows as 0,
    // unchecked.
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(hControl, BM_GETCHECK, 0, 0));
    else
        ::SendMessageW(hControl, BM_SETCHECK, static_cast<WPARAM>(value >= 0 && value <= 2 ? value : 0), 0);
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& value) {
    HWND hControl = pDX->PrepareCtrl(nIDC);
    if (hControl == NULL)
        return;
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(hControl, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageW(hControl, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // An object that already has a window is left alone, which lets DoDataExchange run repeatedly
    // without subclassing twice.
    if (rControl.m_hWnd != NULL)
        return;
    HWND hControl = pDX->PrepareCtrl(nIDC);
    if (hControl != NULL)
        rControl.SubclassWindow(hControl);
}
