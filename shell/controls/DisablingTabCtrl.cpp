#include "shell/controls/DisablingTabCtrl.h"

#include "framework/PropertySheet.h"

#include <algorithm>

namespace {

// Posted to the control after a request for an unusable tab was redirected.
const UINT WM_SYNC_SHEET_PAGE = WM_APP + 0x2A1;

} // namespace

BEGIN_MESSAGE_MAP(CDisablingTabCtrl, CTabCtrl)
ON_NOTIFY_REFLECT(TCN_SELCHANGING, OnSelChanging)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDisablingTabCtrl::CDisablingTabCtrl() : m_nmhdr() {}

BOOL CDisablingTabCtrl::AttachToSheet(CWnd* pSheet) {
    HWND hTab = reinterpret_cast<HWND>(pSheet->SendMessage(PSM_GETTABCONTROL));
    return hTab != NULL && SubclassOwnerDrawn(hTab);
}

BOOL CDisablingTabCtrl::SubclassOwnerDrawn(HWND hTab) {
    if (hTab != m_hWnd && !SubclassWindow(hTab))
        return FALSE;
    ModifyStyle(0, TCS_OWNERDRAWFIXED);
    return TRUE;
}

BOOL CDisablingTabCtrl::IsTabUsable(int nIndex, int* pListPos) const {
    if (nIndex < 0 || nIndex >= GetItemCount())
        return FALSE;
    auto found = std::find(m_disabled.begin(), m_disabled.end(), static_cast<DWORD>(nIndex));
    if (found == m_disabled.end())
        return TRUE;
    if (pListPos != NULL)
        *pListPos = static_cast<int>(found - m_disabled.begin());
    return FALSE;
}

int CDisablingTabCtrl::FindEnabledTab(int nStart, BOOL bForward) const {
    int nCount = GetItemCount();
    if (bForward) {
        for (int i = nStart; i < nCount; ++i)
            if (IsTabUsable(i))
                return i;
        for (int i = 0; i < nStart && i < nCount; ++i)
            if (IsTabUsable(i))
                return i;
    } else {
        for (int i = std::min(nStart, nCount - 1); i >= 0; --i)
            if (IsTabUsable(i))
                return i;
        for (int i = nCount - 1; i > nStart; --i)
            if (IsTabUsable(i))
                return i;
    }
    return -1;
}

BOOL CDisablingTabCtrl::SetTabUsable(int nIndex, BOOL bEnable) {
    int nCount = GetItemCount();
    if (nIndex < 0 || nIndex >= nCount)
        return FALSE;
    int nListPos = -1;
    BOOL bUsable = IsTabUsable(nIndex, &nListPos);
    if (bUsable == (bEnable != FALSE))
        return TRUE;
    if (bEnable) {
        m_disabled.erase(m_disabled.begin() + nListPos);
    } else {
        if (GetCurSel() == nIndex) {
            int nNext = FindEnabledTab(nIndex + 1 < nCount ? nIndex + 1 : 0, TRUE);
            if (nNext < 0 || nNext == nIndex)
                return FALSE; // the last usable tab stays usable
            MoveSelectionTo(nNext);
        }
        m_disabled.push_back(static_cast<DWORD>(nIndex));
    }
    CRect rect;
    GetItemRect(nIndex, &rect);
    InvalidateRect(&rect, TRUE);
    return TRUE;
}

void CDisablingTabCtrl::MoveSelectionTo(int nIndex) {
    if (nIndex < 0 || nIndex >= GetItemCount())
        return;
    if (!CanLeavePage(-1))
        return;
    SetCurSel(nIndex);
    NotifyParent(TCN_SELCHANGE);
}

void CDisablingTabCtrl::NotifyParent(UINT nCode) {
    m_nmhdr.hwndFrom = m_hWnd;
    m_nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    m_nmhdr.code = nCode;
    ::SendMessageW(::GetParent(m_hWnd), WM_NOTIFY, m_nmhdr.idFrom, reinterpret_cast<LPARAM>(&m_nmhdr));
}

BOOL CDisablingTabCtrl::CanLeavePage(int nPage) {
    CWnd* pParent = GetParent();
    if (pParent == NULL || !pParent->IsKindOf(RUNTIME_CLASS(CPropertySheet)))
        return TRUE;
    CPropertySheet* pSheet = static_cast<CPropertySheet*>(pParent);
    if (nPage == -1)
        nPage = pSheet->GetActiveIndex();
    CPropertyPage* pPage = pSheet->GetPage(nPage);
    if (pPage == NULL || pPage->m_hWnd == NULL)
        return TRUE;
    m_nmhdr.hwndFrom = pSheet->m_hWnd;
    m_nmhdr.idFrom = static_cast<UINT_PTR>(pSheet->GetDlgCtrlID());
    m_nmhdr.code = PSN_KILLACTIVE;
    return pPage->SendMessage(WM_NOTIFY, m_nmhdr.idFrom, reinterpret_cast<LPARAM>(&m_nmhdr)) == 0;
}

void CDisablingTabCtrl::OnSelChanging(NMHDR* /*pNMHDR*/, LRESULT* pResult) {
    // The platform changes the selection on its own only for a click: the tab under the pointer
    // is the one asked for.
    DWORD dwPos = GetMessagePos();
    CPoint point(static_cast<LPARAM>(dwPos)); // signed halves: screens left of the primary one
    ScreenToClient(&point);
    TCHITTESTINFO hit = {};
    hit.pt = point;
    int nTab = HitTest(&hit);
    BOOL bAllow = nTab >= 0 && IsTabUsable(nTab) && CanLeavePage(-1);
    *pResult = bAllow ? FALSE : TRUE;
}

BOOL CDisablingTabCtrl::IsSelectionStep(int nRequested, int nCurrent) {
    int nDistance = std::abs(nRequested - nCurrent);
    return nDistance == 1 || nDistance == nRequested || nDistance == nCurrent;
}

LRESULT CDisablingTabCtrl::RedirectSelection(int nRequested) {
    int nCurrent = GetCurSel();
    // A property sheet asks for its new tab more than once while it changes pages.
    if (nRequested == m_nRedirectedFrom && nCurrent == m_nRedirectedTo)
        return 0;
    if (!IsSelectionStep(nRequested, nCurrent))
        return -1;
    int nDelta = nRequested - nCurrent;
    BOOL bForward = nDelta == 1 || nDelta < -1;
    int nTab = FindEnabledTab(nRequested, bForward);
    if (nTab < 0)
        return -1;
    CTabCtrl::WindowProc(TCM_SETCURSEL, static_cast<WPARAM>(nTab), 0);
    m_nRedirectedFrom = nRequested;
    m_nRedirectedTo = nTab;
    // A property sheet that asked for the unusable tab (Ctrl+Tab) goes on to show its page; once
    // it is done, it is sent to the page of the tab that was selected instead.
    PostMessage(WM_SYNC_SHEET_PAGE);
    return 0;
}

void CDisablingTabCtrl::SyncSheetWithSelection() {
    m_nRedirectedFrom = m_nRedirectedTo = -1;
    CWnd* pParent = GetParent();
    if (pParent == NULL || !pParent->IsKindOf(RUNTIME_CLASS(CPropertySheet)))
        return;
    int nTab = GetCurSel();
    if (nTab >= 0 && static_cast<CPropertySheet*>(pParent)->GetActiveIndex() != nTab)
        NotifyParent(TCN_SELCHANGE);
}

LRESULT CDisablingTabCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYNC_SHEET_PAGE) {
        SyncSheetWithSelection();
        return 0;
    }
    if (message == TCM_SETCURSEL) {
        int nRequested = static_cast<int>(wParam);
        if (!IsTabUsable(nRequested))
            return RedirectSelection(nRequested);
    } else if (message == WM_KEYDOWN) {
        int nCount = GetItemCount();
        int nCurrent = GetCurSel();
        if (wParam == VK_LEFT || wParam == VK_UP) {
            MoveSelectionTo(nCurrent <= 0 ? nCount - 1 : nCurrent - 1);
            return 0;
        }
        if (wParam == VK_RIGHT || wParam == VK_DOWN) {
            MoveSelectionTo(nCurrent < 0 || nCurrent >= nCount - 1 ? 0 : nCurrent + 1);
            return 0;
        }
    }
    return CTabCtrl::WindowProc(message, wParam, lParam);
}

void CDisablingTabCtrl::DrawTabImage(CDC* pDC, int nImage, CPoint at, BOOL bUsable) {
    HIMAGELIST hImages = GetImageList();
    if (bUsable) {
        ImageList_Draw(hImages, nImage, *pDC, at.x, at.y, ILD_NORMAL);
        return;
    }
    HICON hIcon = ImageList_GetIcon(hImages, nImage, ILD_NORMAL);
    if (hIcon == NULL)
        return;
    ::DrawStateW(*pDC, NULL, NULL, reinterpret_cast<LPARAM>(hIcon), 0, at.x, at.y, 0, 0, DST_ICON | DSS_DISABLED);
    ::DestroyIcon(hIcon);
}

void CDisablingTabCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (lpDrawItemStruct->CtlType != ODT_TAB)
        return;
    int nTab = static_cast<int>(lpDrawItemStruct->itemID);
    WCHAR szText[256];
    TCITEMW item = {};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = szText;
    item.cchTextMax = 255;
    if (!GetItem(nTab, &item))
        return;
    szText[255] = L'\0';

    CDC dc(lpDrawItemStruct->hDC);
    CRect rect(lpDrawItemStruct->rcItem);
    ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
    BOOL bSelected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    if (bSelected) {
        rect.left += 7;
    } else {
        rect.left += 4;
        rect.top += 2;
    }
    dc.SetBkMode(TRANSPARENT);
    BOOL bUsable = IsTabUsable(nTab);
    if (item.iImage >= 0) {
        DrawTabImage(&dc, item.iImage, CPoint(rect.left, rect.top + (bSelected ? 3 : 0)), bUsable);
        int cx = 0, cy = 0;
        ImageList_GetIconSize(GetImageList(), &cx, &cy);
        rect.left += cx + 2;
    }
    const UINT kFormat = DT_SINGLELINE | DT_VCENTER;
    COLORREF crOld;
    if (bUsable) {
        crOld = dc.SetTextColor(::GetSysColor(COLOR_BTNTEXT));
    } else {
        CRect emboss = rect;
        emboss.OffsetRect(1, 1);
        crOld = dc.SetTextColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
        dc.DrawText(szText, -1, &emboss, kFormat);
        dc.SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
    }
    dc.DrawText(szText, -1, &rect, kFormat);
    dc.SetTextColor(crOld);
}
