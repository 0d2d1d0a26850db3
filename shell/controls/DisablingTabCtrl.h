// The main sheet's tab control, taken over from the property sheet: owner-drawn tabs, a list of
// disabled tabs that can be neither clicked nor reached by keyboard and are drawn greyed, arrow
// keys that wrap around, and the current page asked for leave before every change of tab.
#pragma once

#include "framework/TabCtrl.h"

#include <vector>

class CDisablingTabCtrl : public CTabCtrl {
public:
    CDisablingTabCtrl();
    ~CDisablingTabCtrl() override = default;

    // Takes over the sheet's own tab control.
    BOOL AttachToSheet(CWnd* pSheet);
    // Takes over the tab control (unless it is this object's window already) and makes it
    // owner-drawn. FALSE when taking it over fails.
    BOOL SubclassOwnerDrawn(HWND hTab);

    // FALSE for an index without a tab, and when the last usable tab would be disabled.
    BOOL SetTabUsable(int nIndex, BOOL bEnable);
    // For a disabled tab, FALSE and (when asked) its position in the disabled list.
    BOOL IsTabUsable(int nIndex, int* pListPos = NULL) const;
    // The first usable tab from nStart in the given direction, wrapping around; -1 when none.
    int FindEnabledTab(int nStart, BOOL bForward) const;
    // Selects a tab on the control's own account, after the current page agreed to be left.
    void MoveSelectionTo(int nIndex);
    // Asks a property-sheet parent whether its page (-1: the active one) may be left.
    BOOL CanLeavePage(int nPage);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void OnSelChanging(NMHDR* pNMHDR, LRESULT* pResult);

protected:
    DECLARE_MESSAGE_MAP()

private:
    // Whether a selection request for an unusable tab counts as a step from the current one.
    static BOOL IsSelectionStep(int nRequested, int nCurrent);
    LRESULT RedirectSelection(int nRequested);
    // Shows the page of the selected tab when a property sheet shows another one.
    void SyncSheetWithSelection();
    void NotifyParent(UINT nCode);
    void DrawTabImage(CDC* pDC, int nImage, CPoint at, BOOL bUsable);

    std::vector<DWORD> m_disabled; // indices of the disabled tabs, in the order they were disabled
    NMHDR m_nmhdr;
    // The last redirected request until the sheet has been sent to the selected tab's page.
    int m_nRedirectedFrom = -1;
    int m_nRedirectedTo = -1;
};
