// Tab control. An owner-drawn tab control (TCS_OWNERDRAWFIXED) draws its tabs in DrawItem, which
// the parent's WM_DRAWITEM reaches through reflection.
#pragma once

#include "framework/Wnd.h"

#include <commctrl.h>

// Holds no tab state of its own: each query is a synchronous message to the control, so the window
// must exist first.
class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Returns the previously selected index, or -1. The control sends no TCN_SELCHANGE for a
    // selection made this way.
    int SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem))); }
    // The caller sets the structure's mask, and a text buffer with its size when it wants the
    // label.
    BOOL GetItem(int nItem, TCITEMW* pTabCtrlItem) const {
        return static_cast<BOOL>(
            SendMessage(TCM_GETITEMW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
    }
    BOOL GetItemRect(int nItem, LPRECT lpRect) const {
        return static_cast<BOOL>(
            SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
    }
    // Takes client coordinates; -1 means no tab was hit.
    int HitTest(TCHITTESTINFO* pHitTestInfo) const {
        return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
    }
    HIMAGELIST GetImageList() const { return reinterpret_cast<HIMAGELIST>(SendMessage(TCM_GETIMAGELIST)); }
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    void OnDestroy() { Default(); }

    DECLARE_MESSAGE_MAP()
};
