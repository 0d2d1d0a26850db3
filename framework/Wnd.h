// CWnd: a window object over an HWND. A permanent object (attached with Attach, SubclassWindow,
// CreateEx or a dialog's start-up) is found again from its handle through the handle map, and a
// subclassed window's messages run through its message map: AfxWndProc -> WindowProc -> OnWndMsg
// (map, reflection to child controls) -> DefWindowProc (the window's previous procedure).
// Whatever CException* a handler throws stops in AfxWndProc, is reported and deleted there.
#pragma once

#include "framework/CmdTarget.h"
#include "framework/Exception.h"
#include "framework/Gdi.h"
#include "framework/String.h"
#include "framework/Types.h"

#include <commctrl.h>

class CDataExchange;

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = NULL;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Handle map. FromHandle gives the permanent object, or a temporary plain CWnd that lives
    // until its window is gone; NULL for a NULL handle.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd);
    // A temporary object of a control class for a window that has no permanent one of that class.
    template <class T> static T* FromHandleAs(HWND hWnd);

    BOOL Attach(HWND hWnd);
    HWND Detach();
    // Routes the window's messages through this object's message map; PreSubclassWindow runs
    // first, before any message reaches the object.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // Creates a window whose every message, from WM_NCCREATE on, goes through this object.
    BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID lpParam = NULL);
    BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID) {
        return CreateEx(0, lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID);
    }
    virtual BOOL DestroyWindow();

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The framework's modal loop (dialogs, property sheets): messages go through
    // AfxPreTranslateMessage, so PreTranslateMessage runs as in a program's own loop. It ends when
    // EndModalLoop is called or ContinueModal says no.
    int RunModalLoop();
    virtual BOOL ContinueModal() { return m_bContinueModal; }
    void EndModalLoop(int nResult);
    BOOL IsInModalLoop() const { return m_bInModalLoop; }

protected:
    // The owner of a modal run (GetSafeOwner of pParent), disabled until EndModalOwner, which
    // enables it again before it destroys this window, so that the owner gets the activation back.
    HWND BeginModalOwner(CWnd* pParent);
    void EndModalOwner();

public:
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Data exchange between controls and members; FALSE when a field was refused.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // Records that the window wants tooltips for the tools that OnToolHitTest reports; the
    // framework keeps no tooltip of its own, so such a window runs its CToolTipCtrl itself (relaying
    // the mouse from PreTranslateMessage, which the framework's modal loops call).
    BOOL EnableToolTips(BOOL bEnable = TRUE);
    BOOL ToolTipsEnabled() const { return m_bToolTips; }
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* pTI) const;

    // Messages and properties, forwarded to the platform.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendDlgItemMessageW(m_hWnd, nID, message, wParam, lParam);
    }
    CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    void SetDlgItemText(int nID, LPCWSTR lpszString) { ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
    int GetDlgItemText(int nID, CString& rString) const;
    void CheckDlgButton(int nID, UINT nCheck) { ::CheckDlgButton(m_hWnd, nID, nCheck); }
    UINT IsDlgButtonChecked(int nID) const { return ::IsDlgButtonChecked(m_hWnd, nID); }
    void SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }
    int GetWindowText(LPWSTR lpszString, int nMaxCount) const {
        return ::GetWindowTextW(m_hWnd, lpszString, nMaxCount);
    }
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
    // The top-level window that owns dialogs opened from pParent, else the application's main window.
    static CWnd* GetSafeOwner(CWnd* pParent = NULL);
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE) {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont->GetSafeHandle()), bRedraw);
    }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
    void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
    void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
    void ScreenToClient(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
    void ClientToScreen(LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    }
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
    }
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
        return ::SetWindowPos(m_hWnd, pWndInsertAfter != NULL ? pWndInsertAfter->m_hWnd : NULL, x, y, cx, cy, nFlags);
    }
    void CenterWindow(CWnd* pAlternateOwner = NULL);
    void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, NULL, bErase); }
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
        return reinterpret_cast<HICON>(
            SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
    }
    HMENU GetSystemMenu(BOOL bRevert) const { return ::GetSystemMenu(m_hWnd, bRevert); }
    void DragAcceptFiles(BOOL bAccept = TRUE) { ::DragAcceptFiles(m_hWnd, bAccept); }
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse) { return ::SetTimer(m_hWnd, nIDEvent, nElapse, NULL); }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

    // Handlers of the window messages that the ON_WM_ macros name; each gives the message its
    // default processing, so a derived handler can call its base for that.
    int OnCreate(LPCREATESTRUCTW) { return static_cast<int>(Default()); }
    void OnDestroy() { Default(); }
    void OnPaint() { Default(); }
    BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnDropFiles(HDROP) { Default(); }
    void OnActivate(UINT, CWnd*, BOOL) { Default(); }
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }

protected:
    // The current message's default processing.
    LRESULT Default();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Map lookup, commands, notifications and their reflection; FALSE leaves the message to
    // DefWindowProc.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A notification that this control sent to its parent, offered back to it first.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void PreSubclassWindow() {}
    // After the window's last message; the object is no longer attached.
    virtual void PostNcDestroy() {}

    WNDPROC m_pfnSuper = NULL; // the window's procedure before it was subclassed
    BOOL m_bInModalLoop = FALSE;
    BOOL m_bContinueModal = FALSE;
    int m_nModalResult = -1;
    HWND m_hModalOwner = NULL;
    BOOL m_bModalOwnerDisabled = FALSE;

    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT AfxCallWndProc(CWnd*, HWND, UINT, WPARAM, LPARAM);
    friend BOOL AfxReflectToChild(HWND, UINT, WPARAM, LPARAM, LRESULT*);
    friend class CWndCreateHook;

    DECLARE_MESSAGE_MAP()

private:
    static CWnd* FindTemporary(HWND hWnd, const void* typeKey);
    static void AddTemporary(HWND hWnd, const void* typeKey, CWnd* pWnd);
    BOOL m_bToolTips = FALSE;
};

// While it lives, the first window created on this thread is attached to pWnd and subclassed
// before its first message (CreateEx, property sheets).
class CWndCreateHook {
public:
    explicit CWndCreateHook(CWnd* pWnd);
    ~CWndCreateHook();
    CWndCreateHook(const CWndCreateHook&) = delete;
    CWndCreateHook& operator=(const CWndCreateHook&) = delete;
    BOOL Installed() const { return m_hHook != NULL; }

private:
    static LRESULT CALLBACK CbtProc(int nCode, WPARAM wParam, LPARAM lParam);
    static CWnd* s_pPending;
    HHOOK m_hHook;
};

// The window procedure of every subclassed window object.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Offers a child's notification to the child's own object; FALSE when it does not take it.
BOOL AfxReflectToChild(HWND hChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
// Runs one message through the object's WindowProc, as the current message for Default().
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Shows an exception that left a message handler (stop icon), deletes it and ends any wait cursor.
// Returns the result the message then gets.
LRESULT AfxProcessWndProcException(CException* e, UINT message, HWND hWnd);
// Offers every window object from pMsg's window up to its top-level window the message.
BOOL AfxPreTranslateMessage(MSG* pMsg);

template <class T> T* CWnd::FromHandleAs(HWND hWnd) {
    if (hWnd == NULL)
        return nullptr;
    if (T* pPermanent = dynamic_cast<T*>(FromHandlePermanent(hWnd)))
        return pPermanent;
    static const char s_typeKey = 0;
    if (CWnd* pTemp = FindTemporary(hWnd, &s_typeKey))
        return static_cast<T*>(pTemp);
    T* pTemp = new T;
    pTemp->m_hWnd = hWnd;
    AddTemporary(hWnd, &s_typeKey, pTemp);
    return pTemp;
}
