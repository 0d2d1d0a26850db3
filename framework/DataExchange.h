// Data exchange between a window's controls and its members, in both directions through one
// DoDataExchange. A refused field (an integer edit that holds no integer) shows the framework's
// message, takes the focus and stops the exchange there: UpdateData then returns FALSE, and the
// members after that field keep their values.
#pragma once

#include "framework/Exception.h"
#include "framework/String.h"

class CWnd;

// Thrown by CDataExchange::Fail after the user has been told; UpdateData catches it.
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
};

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate; // TRUE: controls into members
    CWnd* m_pDlgWnd;
    HWND m_hWndLastControl = NULL;
    BOOL m_bEditLastControl = FALSE;

    // The control's window, remembered as the one a failure points at; NULL when it is missing.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Focuses the last prepared control and stops the exchange.
    [[noreturn]] void Fail();
};

// The framework's refusal of a field that holds no integer.
#define AFX_IDP_PARSE_INT_TEXT L"请键入一个整数。"

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// Whole numbers only: optional blanks, an optional sign, digits, optional blanks.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The selected index of a combo box, -1 when none.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& value);
// Binds the member object to the control (SubclassWindow) the first time.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

// The text as an int, or FALSE when it is not a whole number that fits.
BOOL AfxParseInt(LPCWSTR lpszText, int* pValue);
