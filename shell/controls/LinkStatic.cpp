#include "shell/controls/LinkStatic.h"

#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "res/resource.h"
#include "services/FileHelpers.h"

#include <wchar.h>

namespace {

const UINT_PTR kToolId = 1;
const int kCommandChars = 520;

struct OpenError {
    int nCode;
    LPCWSTR lpszText;
};

const OpenError kOpenErrors[] = {
    {0, L"The operating system is out\nof memory or resources."},
    {SE_ERR_FNF, L"The specified file was not found."},
    {SE_ERR_PNF, L"The specified path was not found."},
    {SE_ERR_ACCESSDENIED, L"The operating system denied\naccess to the specified file."},
    {SE_ERR_OOM, L"There was not enough memory to complete the operation."},
    {ERROR_BAD_FORMAT, L"The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
    {SE_ERR_SHARE, L"A sharing violation occurred. "},
    {SE_ERR_ASSOCINCOMPLETE, L"The filename association is\nincomplete or invalid."},
    {SE_ERR_DDETIMEOUT, L"The DDE transaction could not\nbe completed because the request timed out."},
    {SE_ERR_DDEFAIL, L"The DDE transaction failed."},
    {SE_ERR_DDEBUSY,
     L"The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
    {SE_ERR_NOASSOC, L"There is no application associated\nwith the given filename extension."},
    {SE_ERR_DLLNOTFOUND, L"The specified dynamic-link library was not found."},
};

int ShellOpen(HWND hOwner, LPCWSTR lpszFile, int nShowCmd) {
    HINSTANCE hResult = g_ShellOps.pfnShellExecute(hOwner, L"open", lpszFile, NULL, NULL, nShowCmd);
    return static_cast<int>(reinterpret_cast<INT_PTR>(hResult));
}

// The registered command that opens ".htm" files, cut before its "%1" placeholder; FALSE when
// the registry holds none.
BOOL ReadHtmlOpenCommand(LPWSTR lpszCommand /* MAX_PATH */) {
    WCHAR szKey[MAX_PATH];
    if (CLinkStatic::ReadRegDefault(HKEY_CLASSES_ROOT, L".htm", szKey) != 0)
        return FALSE;
    static const WCHAR kOpenCommand[] = L"\\shell\\open\\command";
    if (wcslen(szKey) + wcslen(kOpenCommand) >= MAX_PATH)
        return FALSE;
    wcscat(szKey, kOpenCommand);
    if (CLinkStatic::ReadRegDefault(HKEY_CLASSES_ROOT, szKey, lpszCommand) != 0)
        return FALSE;
    LPWSTR pPlaceholder = wcsstr(lpszCommand, L"\"%1\"");
    if (pPlaceholder == NULL)
        pPlaceholder = wcsstr(lpszCommand, L"%1");
    if (pPlaceholder != NULL)
        *pPlaceholder = L'\0';
    return TRUE;
}

} // namespace

BEGIN_MESSAGE_MAP(CLinkStatic, CStatic)
ON_CONTROL_REFLECT(STN_CLICKED, OnLinkClicked)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CLinkStatic::CLinkStatic()
    : m_crLink(RGB(0, 0, 238)), m_crVisited(RGB(85, 26, 139)), m_crHover(::GetSysColor(COLOR_HIGHLIGHT)),
      m_bOver(FALSE), m_bVisited(FALSE), m_bUnderline(TRUE), m_bFitToText(TRUE), m_hCursor(NULL) {}

CLinkStatic::~CLinkStatic() {
    if (m_tip.m_hWnd != NULL)
        m_tip.DestroyWindow();
}

void CLinkStatic::PreSubclassWindow() {
    ModifyStyle(0, SS_NOTIFY);
    if (m_strTarget.IsEmpty())
        GetWindowText(m_strTarget);
    if (GetWindowTextLength() == 0)
        SetWindowText(m_strTarget);

    LOGFONTW lf = {};
    ::GetObjectW(GetFont(), sizeof(lf), &lf);
    lf.lfUnderline = static_cast<BYTE>(m_bUnderline);
    m_fontLink.CreateFontIndirect(&lf);
    SetFont(&m_fontLink, TRUE);

    FitToText();
    LoadLinkCursor();

    m_tip.Create(this, 0);
    CRect client;
    GetClientRect(&client);
    m_tip.AddTool(this, m_strTarget, &client, kToolId);

    CStatic::PreSubclassWindow();
}

void CLinkStatic::SetTarget(const CString& target) {
    m_strTarget = target;
    if (m_hWnd == NULL)
        return;
    FitToText();
    if (m_tip.m_hWnd != NULL)
        m_tip.UpdateTipText(m_strTarget, this, kToolId);
}

void CLinkStatic::SetVisitedState(BOOL bVisited) {
    m_bVisited = bVisited;
    if (m_hWnd != NULL)
        Invalidate(TRUE);
}

void CLinkStatic::FitToText() {
    if (m_hWnd == NULL || !m_bFitToText)
        return;
    CRect rect;
    GetWindowRect(&rect);
    ::MapWindowPoints(NULL, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rect), 2);

    CString text;
    GetWindowText(text);
    SIZE extent = {};
    {
        CClientDC dc(this);
        HGDIOBJ hOld = dc.SelectObject(m_fontLink.GetSafeHandle());
        ::GetTextExtentPoint32W(dc, text, text.GetLength(), &extent);
        dc.SelectObject(hOld);
    }

    DWORD dwStyle = GetStyle();
    if (dwStyle & SS_CENTERIMAGE) {
        int nSpare = (rect.Height() - extent.cy) / 2;
        rect.top += nSpare;
        rect.bottom -= nSpare;
    } else {
        rect.bottom = rect.top + extent.cy;
    }
    DWORD dwAlign = dwStyle & SS_TYPEMASK;
    if (dwAlign == SS_CENTER) {
        int nSpare = (rect.Width() - extent.cx) / 2;
        rect.left += nSpare;
        rect.right -= nSpare;
    } else if (dwAlign == SS_RIGHT) {
        rect.left = rect.right - extent.cx;
    } else {
        rect.right = rect.left + extent.cx;
    }
    SetWindowPos(NULL, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CLinkStatic::LoadLinkCursor() {
    if (m_hCursor == NULL)
        m_hCursor = ::LoadCursorW(AfxGetApp() != NULL ? AfxGetApp()->m_hInstance : ::GetModuleHandleW(NULL),
                                  MAKEINTRESOURCEW(IDC_HAND_CURSOR));
}

BOOL CLinkStatic::PreTranslateMessage(MSG* pMsg) {
    if (m_tip.m_hWnd != NULL)
        m_tip.RelayEvent(pMsg);
    return CStatic::PreTranslateMessage(pMsg);
}

HBRUSH CLinkStatic::CtlColor(CDC* pDC, UINT /*nCtlColor*/) {
    pDC->SetTextColor(m_bOver ? m_crHover : m_bVisited ? m_crVisited : m_crLink);
    pDC->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

BOOL CLinkStatic::OnSetCursor(CWnd* /*pWnd*/, UINT /*nHitTest*/, UINT /*message*/) {
    if (m_hCursor == NULL)
        return FALSE;
    ::SetCursor(m_hCursor);
    return TRUE;
}

void CLinkStatic::RedrawNow() {
    ::RedrawWindow(m_hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CLinkStatic::OnMouseMove(UINT nFlags, CPoint point) {
    CStatic::OnMouseMove(nFlags, point);
    if (m_bOver) {
        CRect client;
        GetClientRect(&client);
        if (!client.PtInRect(point)) {
            m_bOver = FALSE;
            ::ReleaseCapture();
            RedrawNow();
        }
        return;
    }
    m_bOver = TRUE;
    RedrawNow();
    ::SetCapture(m_hWnd);
}

void CLinkStatic::OnLinkClicked() {
    int nResult = OpenTarget(m_strTarget, SW_SHOW);
    m_bVisited = nResult > 32;
    if (m_bVisited) {
        SetVisitedState(TRUE);
        return;
    }
    ::MessageBeep(MB_ICONEXCLAMATION);
    ShowOpenError(nResult);
}

int CLinkStatic::OpenTarget(LPCWSTR lpszTarget, int nShowCmd) {
    int nResult = ShellOpen(NULL, lpszTarget, nShowCmd);
    if (nResult > 32)
        return nResult;
    WCHAR szCommand[kCommandChars];
    if (!ReadHtmlOpenCommand(szCommand))
        return nResult;
    // The command, a blank and the target must fit the buffer; a longer one is not tried.
    if (wcslen(szCommand) + 1 + wcslen(lpszTarget) >= static_cast<size_t>(kCommandChars))
        return nResult;
    wcscat(szCommand, L" ");
    wcscat(szCommand, lpszTarget);
    CWnd* pMainWnd = AfxGetMainWnd();
    return ShellOpen(pMainWnd != NULL ? pMainWnd->m_hWnd : NULL, szCommand, nShowCmd);
}

LONG CLinkStatic::ReadRegDefault(HKEY hRoot, LPCWSTR lpszSubKey, LPWSTR lpszValue) {
    HKEY hKey = NULL;
    LONG nError = ::RegOpenKeyExW(hRoot, lpszSubKey, 0, KEY_QUERY_VALUE, &hKey);
    if (nError != ERROR_SUCCESS)
        return nError;
    WCHAR szValue[MAX_PATH];
    LONG cbValue = MAX_PATH; // bytes: a value of up to 129 characters fits
    nError = ::RegQueryValueW(hKey, NULL, szValue, &cbValue);
    ::RegCloseKey(hKey);
    // A value that cannot be read, or does not fit, is not used.
    if (nError != ERROR_SUCCESS)
        return nError;
    size_t nChars = static_cast<size_t>(cbValue) / sizeof(WCHAR);
    szValue[nChars < MAX_PATH ? nChars : MAX_PATH - 1] = L'\0';
    wcscpy(lpszValue, szValue);
    return ERROR_SUCCESS;
}

CString CLinkStatic::OpenErrorMessage(int nCode) {
    CString text = L"Unable to open hyperlink:\n\n";
    for (const OpenError& error : kOpenErrors) {
        if (error.nCode == nCode)
            return text + error.lpszText;
    }
    CString unknown;
    unknown.Format(L"Unknown Error (%d) occurred.", nCode);
    return text + unknown;
}

void CLinkStatic::ShowOpenError(int nCode) {
    AfxMessageBox(OpenErrorMessage(nCode), MB_ICONEXCLAMATION | MB_OK);
}
