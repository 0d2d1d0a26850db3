/*
 * Wraps Win32 control messages in typed methods for combo boxes, list views and tooltips, and
 * supplies the control classes' dynamic class data and message maps. Arguments are packed into
 * structures on the stack whose addresses go through SendMessage, which returns only after the
 * control has handled them. The tooltip methods build their structure in MakeToolInfo, so a tool
 * is added, changed and deleted under the same pair of window and ID. The button and tab control
 * maps take the reflected WM_DRAWITEM, which lets these controls draw themselves.
 */
#include "framework/Button.h"
#include "framework/ComboBox.h"
#include "framework/Edit.h"
#include "framework/HeaderCtrl.h"
#include "framework/ListCtrl.h"
#include "framework/Static.h"
#include "framework/TabCtrl.h"
#include "framework/ToolTipCtrl.h"
#include "framework/WinApp.h"

IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BEGIN_MESSAGE_MAP(CButton, CWnd)
ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTabCtrl, CWnd)
ON_WM_DRAWITEM_REFLECT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CString CComboBox::GetLBText(int nIndex) const {
    CString text;
    int nLength = static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex)));
    // CB_ERR means that no item has this index; the caller gets an empty string, the same as for
    // an item without text.
    if (nLength == CB_ERR)
        return text;
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(text.GetBuffer(nLength)));
    text.ReleaseBuffer();
    return text;
}

int CListCtrl::InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.fmt = nFormat;
    column.pszText = const_cast<LPWSTR>(lpszColumnHeading);
    // A width or subitem of -1 means "not given": its mask bit stays clear, so the control ignores
    // the field.
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return static_cast<int>(
        SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&column)));
}

int CListCtrl::InsertItem(int nItem, LPCWSTR lpszItem) {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = nItem;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCWSTR lpszText) {
    LVITEMW item = {};
    // The row travels in wParam, so iItem and the mask stay 0; LVM_SETITEMTEXTW reads only the
    // subitem and the text.
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(lpszText);
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    // The control copies at most the buffer's size; grow until the text fits.
    for (int nSize = 256;; nSize *= 2) {
        CString text;
        LVITEMW item = {};
        item.iSubItem = nSubItem;
        item.cchTextMax = nSize;
        item.pszText = text.GetBuffer(nSize);
        int nLength = static_cast<int>(
            SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
        text.ReleaseBuffer(nLength);
        // A length of nSize - 1 fills the buffer and may be a cut text: 255 characters at size 256
        // cause another round at 512. At 65536 the loop gives up growing and returns what fitted.
        if (nLength < nSize - 1 || nSize >= 65536)
            return text;
    }
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
    // LVM_GETITEMRECT reads the wanted part of the item (an LVIR_ code) from `left` before it
    // overwrites the rectangle.
    lpRect->left = static_cast<LONG>(nCode);
    return static_cast<BOOL>(
        SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::SetCheck(int nItem, BOOL bCheck) {
    LVITEMW item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    // A check box is a state image, numbered from 1 and kept in bits 12 to 15: 1 (0x1000) is
    // unchecked, 2 (0x2000) is checked.
    item.state = INDEXTOSTATEIMAGEMASK(bCheck ? 2 : 1);
    return static_cast<BOOL>(
        SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::GetCheck(int nItem) const {
    UINT nState = static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), LVIS_STATEIMAGEMASK));
    // Undoes the encoding of SetCheck: 0x2000 gives 2 - 1 = 1, checked; 0x1000 gives 1 - 1 = 0,
    // unchecked.
    return ((nState >> 12) - 1) != 0;
}

TOOLINFOW CToolTipCtrl::MakeToolInfo(CWnd* pWnd, UINT_PTR nIDTool, LPCWSTR lpszText, LPCRECT lpRect) const {
    TOOLINFOW ti = {};
    // The size without the structure's last field, which older common controls also accept; they
    // reject a size they don't know.
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    // The tooltip subclasses the tool's window to see its mouse messages, so these tools work
    // without RelayEvent.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = pWnd->GetSafeHwnd();
    ti.uId = nIDTool;
    ti.hinst = ::GetModuleHandleW(NULL);
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    // Without a rectangle the tool covers the client area as it is now; the stored rectangle
    // doesn't follow a later resize.
    if (lpRect != NULL)
        ti.rect = *lpRect;
    else if (ti.hwnd != NULL)
        ::GetClientRect(ti.hwnd, &ti.rect);
    return ti;
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
    // Comes first because the tooltip window class must be registered before a window of it can be
    // created.
    AfxInitCommonControls();
    BOOL bCreated = CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, NULL, WS_POPUP | dwStyle, CRect(), pParentWnd, 0);
    if (bCreated)
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return bCreated;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCWSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
    TOOLINFOW ti = MakeToolInfo(pWnd, nIDTool, lpszText, lpRectTool);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
    // The window and ID alone identify the tool to delete, so they must equal those given to
    // AddTool.
    TOOLINFOW ti = MakeToolInfo(pWnd, nIDTool, NULL, NULL);
    SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCWSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
    // The rectangle filled in here has no effect: the message changes the text only, and the tool
    // keeps its area.
    TOOLINFOW ti = MakeToolInfo(pWnd, nIDTool, lpszText, NULL);
    SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::RelayEvent(LPMSG lpMsg) {
    SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg));
}
