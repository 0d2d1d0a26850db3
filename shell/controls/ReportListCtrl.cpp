#include "shell/controls/ReportListCtrl.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace {

const COLORREF kCellText = RGB(0, 0, 0);
const COLORREF kCellBack = RGB(255, 255, 255);
const int kTipChars = 79; // the request's buffer holds 80 characters with the terminator

int ColumnFormat(long nFormat) {
    return nFormat == 1 ? LVCFMT_CENTER : nFormat == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
}

// One "name,[format,]width" entry of a column description; FALSE when it holds no ",".
BOOL ParseColumnEntry(const CString& entry, CString* pName, int* pFormat, int* pWidth) {
    int nFirst = entry.Find(L',');
    if (nFirst < 0)
        return FALSE;
    *pName = entry.Left(nFirst);
    int nSecond = entry.Find(L',', nFirst + 1);
    long nFormat = 0;
    int nWidthStart = nFirst + 1;
    if (nSecond >= 0) {
        nFormat = wcstol(entry.Mid(nFirst + 1, nSecond - nFirst - 1), NULL, 10);
        nWidthStart = nSecond + 1;
    }
    long nWidth = wcstol(entry.Mid(nWidthStart), NULL, 10);
    *pFormat = ColumnFormat(nFormat);
    *pWidth = nWidth < 1 ? 1 : static_cast<int>(nWidth);
    return TRUE;
}

// The text cut to kTipChars characters into the request's buffer.
void CopyTipText(NMTTDISPINFOW* pInfo, const CString& text) {
    lstrcpynW(pInfo->szText, text, kTipChars + 1);
}

// The ANSI request: the text in the ANSI code page, cut to kTipChars bytes without leaving half
// of a double-byte character.
void CopyTipText(NMTTDISPINFOA* pInfo, const CString& text) {
    char szBytes[4 * (kTipChars + 1)];
    int nBytes = WideCharToMultiByte(CP_ACP, 0, text, -1, szBytes, sizeof(szBytes), NULL, NULL);
    if (nBytes <= 0)
        nBytes = 1, szBytes[0] = '\0';
    int nKeep = 0;
    while (nKeep < nBytes - 1 && szBytes[nKeep] != '\0') {
        int nStep = IsDBCSLeadByte(static_cast<BYTE>(szBytes[nKeep])) ? 2 : 1;
        if (nKeep + nStep > kTipChars)
            break;
        nKeep += nStep;
    }
    memcpy(pInfo->szText, szBytes, static_cast<size_t>(nKeep));
    pInfo->szText[nKeep] = '\0';
}

} // namespace

BEGIN_MESSAGE_MAP(CReportListCtrl, CListCtrl)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, OnNeedToolTipText)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, OnNeedToolTipText)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_WM_ERASEBKGND()
ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
END_MESSAGE_MAP()

void CReportListCtrl::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    SetFullRowSelect(TRUE);
    EnableToolTips(TRUE);
}

BOOL CReportListCtrl::SetColumns(LPCWSTR lpszSpec) {
    CString spec = lpszSpec != NULL ? lpszSpec : L"";
    int nPos = 0;
    for (;;) {
        int nEnd = spec.Find(L';', nPos);
        CString entry = nEnd >= 0 ? spec.Mid(nPos, nEnd - nPos) : spec.Mid(nPos);
        CString name;
        int nFormat = 0, nWidth = 0;
        if (!ParseColumnEntry(entry, &name, &nFormat, &nWidth))
            return TRUE;
        if (InsertColumn(GetColumnCount(), name, nFormat, nWidth) < 0)
            return FALSE;
        if (nEnd < 0)
            return TRUE;
        nPos = nEnd + 1;
    }
}

int CReportListCtrl::InsertRow(int nPos, LPCWSTR lpszFirst, std::initializer_list<LPCWSTR> further) {
    int nRow = InsertItem(nPos, lpszFirst);
    if (!IsValidItem(nRow))
        return nRow;
    const LPCWSTR* pText = further.begin();
    for (int nColumn = 1; nColumn < GetColumnCount(); ++nColumn) {
        LPCWSTR lpszText = pText != further.end() ? *pText++ : NULL;
        SetItemText(nRow, nColumn, lpszText != NULL ? lpszText : L"");
    }
    return nRow;
}

int CReportListCtrl::GetColumnCount() const {
    HWND hHeader = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    return hHeader != NULL ? static_cast<int>(::SendMessageW(hHeader, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void CReportListCtrl::SetExtendedStyleBit(DWORD dwBit, BOOL bOn) {
    DWORD dwStyle = GetExtendedStyle();
    SetExtendedStyle(bOn ? (dwStyle | dwBit) : (dwStyle & ~dwBit));
}

int CReportListCtrl::SetAllChecks(BOOL bCheck) {
    int nCount = GetItemCount();
    for (int i = 0; i < nCount; ++i)
        SetCheck(i, bCheck);
    return nCount;
}

BOOL CReportListCtrl::CellFromPoint(CPoint point, int* pRow, int* pColumn, CRect* pRect) const {
    if ((GetStyle() & LVS_TYPEMASK) != LVS_REPORT)
        return FALSE;
    CRect client;
    GetClientRect(&client);
    int nTop = GetTopIndex();
    int nLast = nTop + GetCountPerPage(); // the partly visible row at the bottom counts
    if (nLast > GetItemCount() - 1)
        nLast = GetItemCount() - 1;
    int nColumns = GetColumnCount();
    for (int nRow = nTop; nRow <= nLast; ++nRow) {
        CRect row;
        GetItemRect(nRow, &row, LVIR_BOUNDS);
        if (!row.PtInRect(point))
            continue;
        int nLeft = row.left;
        for (int nColumn = 0; nColumn < nColumns; ++nColumn) {
            int nWidth = GetColumnWidth(nColumn);
            if (point.x >= nLeft && point.x <= nLeft + nWidth) {
                *pRow = nRow;
                *pColumn = nColumn;
                *pRect =
                    CRect(nLeft, row.top, nLeft + nWidth < client.right ? nLeft + nWidth : client.right, row.bottom);
                return TRUE;
            }
            nLeft += nWidth;
        }
    }
    return FALSE;
}

INT_PTR CReportListCtrl::OnToolHitTest(CPoint point, TOOLINFOW* pTI) const {
    int nRow = 0, nColumn = 0;
    CRect cell;
    if (!CellFromPoint(point, &nRow, &nColumn, &cell))
        return -1;
    pTI->hwnd = m_hWnd;
    pTI->uId = CellToolId(nRow, nColumn);
    pTI->lpszText = LPSTR_TEXTCALLBACKW;
    pTI->rect = cell;
    return static_cast<INT_PTR>(pTI->uId);
}

BOOL CReportListCtrl::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->hwnd == m_hWnd && pMsg->message == WM_MOUSEMOVE)
        TrackToolTip(CPoint(pMsg->lParam));
    return CListCtrl::PreTranslateMessage(pMsg);
}

void CReportListCtrl::TrackToolTip(CPoint point) {
    TOOLINFOW ti = {};
    INT_PTR nTool = OnToolHitTest(point, &ti);
    if (nTool == m_nTipTool)
        return;
    if (m_tip.m_hWnd == NULL && !m_tip.Create(this))
        return;
    if (m_nTipTool != -1)
        m_tip.DelTool(this, static_cast<UINT_PTR>(m_nTipTool));
    m_nTipTool = nTool;
    if (nTool != -1)
        m_tip.AddTool(this, LPSTR_TEXTCALLBACKW, &ti.rect, static_cast<UINT_PTR>(nTool));
}

BOOL CReportListCtrl::OnNeedToolTipText(UINT /*nID*/, NMHDR* pNMHDR, LRESULT* pResult) {
    UINT_PTR nToolId = pNMHDR->idFrom;
    if (nToolId == 0)
        return FALSE;
    int nRow = 0, nColumn = 0;
    CellFromToolId(static_cast<UINT>(nToolId), &nRow, &nColumn);
    CString text = GetItemText(nRow, nColumn);
    if (pNMHDR->code == TTN_NEEDTEXTA)
        CopyTipText(reinterpret_cast<NMTTDISPINFOA*>(pNMHDR), text);
    else
        CopyTipText(reinterpret_cast<NMTTDISPINFOW*>(pNMHDR), text);
    *pResult = 0;
    return TRUE;
}

void CReportListCtrl::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
    NMLVCUSTOMDRAW* pDraw = reinterpret_cast<NMLVCUSTOMDRAW*>(pNMHDR);
    *pResult = CDRF_DODEFAULT;
    switch (pDraw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        *pResult = CDRF_NOTIFYITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT:
        pDraw->clrText = kCellText;
        *pResult = CDRF_NOTIFYSUBITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        pDraw->clrTextBk = kCellBack;
        *pResult = CDRF_NEWFONT;
        break;
    }
}

BOOL CReportListCtrl::OnEraseBkgnd(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    int nLeft = client.left - GetScrollPos(m_hWnd, SB_HORZ);
    CBrush white(kCellBack);
    int nColumns = GetColumnCount();
    for (int nColumn = 0; nColumn < nColumns; ++nColumn) {
        int nWidth = GetColumnWidth(nColumn);
        CRect strip(nLeft, client.top, nLeft + nWidth, client.bottom);
        pDC->FillRect(strip, white);
        nLeft += nWidth;
    }
    return FALSE;
}

void CReportListCtrl::OnColumnClick(NMHDR* /*pNMHDR*/, LRESULT* pResult) {
    *pResult = 0;
}
