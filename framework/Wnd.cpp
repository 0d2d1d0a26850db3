/*
 * Ties window objects to platform windows and routes their messages. Attaching records the handle
 * in the permanent map, and subclassing installs AfxWndProc, which finds the object by handle and
 * passes it to AfxCallWndProc. From there a message goes through WindowProc to OnWndMsg, which
 * offers control notifications to the child's own object before using this object's map; what
 * nobody answers goes to the previous procedure. WM_NCDESTROY undoes the link. Modal runs build on
 * this: the owner is disabled, a nested loop pumps messages, and the owner is enabled again before
 * the window is destroyed.
 */
#include "framework/Wnd.h"

#include "framework/WinApp.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {

// The program has one user-interface thread; the maps and the current message belong to it.
std::unordered_map<HWND, CWnd*>& PermanentMap() {
    static std::unordered_map<HWND, CWnd*> s_map;
    return s_map;
}

// The second half of the key stands for a class, so one window can have temporaries of several
// control classes at once. The map owns them.
typedef std::map<std::pair<HWND, const void*>, std::unique_ptr<CWnd>> TemporaryMap;
TemporaryMap& Temporaries() {
    static TemporaryMap s_map;
    return s_map;
}

void PurgeDeadTemporaries() {
    TemporaryMap& temps = Temporaries();
    for (auto it = temps.begin(); it != temps.end();) {
        if (!::IsWindow(it->first.first))
            it = temps.erase(it);
        else
            ++it;
    }
}

// The message that Default() passes on. AfxCallWndProc sets it and puts the earlier one back
// afterwards.
MSG s_currentMsg = {};

BOOL IsCtlColorMessage(UINT message) {
    return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}

} // namespace

CWnd* CWndCreateHook::s_pPending = NULL;

CWndCreateHook::CWndCreateHook(CWnd* pWnd) {
    s_pPending = pWnd;
    // Hooks this thread only, so windows created by other threads are not seen.
    m_hHook = ::SetWindowsHookExW(WH_CBT, &CbtProc, NULL, ::GetCurrentThreadId());
}

CWndCreateHook::~CWndCreateHook() {
    if (m_hHook != NULL)
        ::UnhookWindowsHookEx(m_hHook);
    s_pPending = NULL;
}

LRESULT CALLBACK CWndCreateHook::CbtProc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HCBT_CREATEWND && s_pPending != NULL) {
        CWnd* pWnd = s_pPending;
        // Cleared at once, so that only the first window is claimed; children it creates while
        // handling WM_CREATE pass through untouched.
        s_pPending = NULL;
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        pWnd->Attach(hWnd);
        // The window exists at this point but has not yet received WM_NCCREATE, so swapping the
        // procedure here brings that message to the object too.
        pWnd->m_pfnSuper =
            reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    }
    return ::CallNextHookEx(NULL, nCode, wParam, lParam);
}

// Does not destroy the platform window. A saved procedure means the window was subclassed, so it
// must be put back before the object goes; otherwise dropping the handle is enough.
CWnd::~CWnd() {
    if (m_hWnd != NULL) {
        if (m_pfnSuper != NULL)
            UnsubclassWindow();
        else
            Detach();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto it = PermanentMap().find(hWnd);
    return it != PermanentMap().end() ? it->second : NULL;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (hWnd == NULL)
        return NULL;
    if (CWnd* pWnd = FromHandlePermanent(hWnd))
        return pWnd;
    return FromHandleAs<CWnd>(hWnd);
}

CWnd* CWnd::FindTemporary(HWND hWnd, const void* typeKey) {
    auto it = Temporaries().find(std::make_pair(hWnd, typeKey));
    return it != Temporaries().end() ? it->second.get() : NULL;
}

void CWnd::AddTemporary(HWND hWnd, const void* typeKey, CWnd* pWnd) {
    // Cleaning starts only once 64 entries have gathered, which spares most calls the scan.
    // Temporaries of living windows stay, so the map can grow beyond 64.
    if (Temporaries().size() >= 64)
        PurgeDeadTemporaries();
    Temporaries()[std::make_pair(hWnd, typeKey)].reset(pWnd);
}

BOOL CWnd::Attach(HWND hWnd) {
    // Keeps the map one to one: an object holds one handle at a time, and a handle has at most one
    // permanent object.
    if (hWnd == NULL || m_hWnd != NULL || FromHandlePermanent(hWnd) != NULL)
        return FALSE;
    m_hWnd = hWnd;
    PermanentMap()[hWnd] = this;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd != NULL) {
        auto it = PermanentMap().find(hWnd);
        // A temporary carries a handle without being in this map, so the entry found may belong to
        // another object and must then stay.
        if (it != PermanentMap().end() && it->second == this)
            PermanentMap().erase(it);
    }
    m_hWnd = NULL;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    // Attaching comes before the procedure is swapped, because AfxWndProc finds the object through
    // the map.
    if (!::IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    WNDPROC pfnOld =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (pfnOld == NULL) {
        Detach();
        return FALSE;
    }
    // If AfxWndProc was already installed, saving it would make DefWindowProc call back into this
    // object without end. With m_pfnSuper left NULL, the platform's default procedure is used
    // instead.
    if (pfnOld != &AfxWndProc)
        m_pfnSuper = pfnOld;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (pParent == NULL)
        return FALSE;
    return SubclassWindow(::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)));
}

HWND CWnd::UnsubclassWindow() {
    if (m_hWnd == NULL)
        return NULL;
    // Restores the old procedure only while AfxWndProc is still the installed one. If other code
    // has subclassed the window since, writing here would cut that code out of the chain.
    if (m_pfnSuper != NULL && ::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&AfxWndProc))
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = NULL;
    return Detach();
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    if (m_hWnd != NULL)
        return FALSE;
    // Stays in place until the function returns, and its destructor removes the hook on each way
    // out.
    CWndCreateHook hook(this);
    if (!hook.Installed())
        return FALSE;
    HWND hParent = pParentWnd != NULL ? pParentWnd->m_hWnd : NULL;
    // For a child window the platform reads the menu argument as the control's ID. For other
    // windows nID is ignored and no menu is set.
    HMENU hMenu = (dwStyle & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)) : NULL;
    HWND hWnd = ::CreateWindowExW(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, hParent, hMenu,
                                  ::GetModuleHandleW(NULL), lpParam);
    if (hWnd == NULL) {
        // A window refused in WM_NCCREATE/WM_CREATE is gone already; drop what the hook attached.
        if (m_hWnd != NULL)
            UnsubclassWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == NULL)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// Sends on the message as it first arrived, not any values a handler has changed. It makes sense
// only while this object is handling a message.
LRESULT CWnd::Default() {
    return DefWindowProc(s_currentMsg.message, s_currentMsg.wParam, s_currentMsg.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != NULL)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Commands and notifications go to their own virtual methods and return from there. Owner-draw and
// colour messages are offered to the child first and fall through to this object's map when the
// child declines.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *pResult = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY)
        return OnNotify(wParam, lParam, pResult);
    if (message == WM_DRAWITEM) {
        const DRAWITEMSTRUCT* pDraw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For an owner-drawn menu hwndItem holds a menu handle, not a window, so there is no child
        // to ask.
        if (pDraw != NULL && pDraw->CtlType != ODT_MENU &&
            AfxReflectToChild(pDraw->hwndItem, message, wParam, lParam, pResult))
            return TRUE;
    }
    if (IsCtlColorMessage(message) &&
        AfxReflectToChild(reinterpret_cast<HWND>(lParam), message, wParam, lParam, pResult))
        return TRUE;
    AFX_MSG msg = {message, wParam, lParam, 0, 0};
    return DispatchMessageEntry(msg, pResult);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    HWND hControl = reinterpret_cast<HWND>(lParam);
    // lParam is the control's handle, and is NULL for menu and accelerator commands, which go
    // straight to the map.
    if (hControl != NULL && AfxReflectToChild(hControl, WM_COMMAND, wParam, lParam, &result))
        return TRUE;
    AFX_MSG msg = {WM_COMMAND, wParam, lParam, LOWORD(wParam), HIWORD(wParam)};
    return DispatchMessageEntry(msg, &result);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader == NULL)
        return FALSE;
    // Reflects only what a direct child sent; a notification from any other window goes to this
    // object's map.
    if (pHeader->hwndFrom != NULL && ::GetParent(pHeader->hwndFrom) == m_hWnd &&
        AfxReflectToChild(pHeader->hwndFrom, WM_NOTIFY, wParam, lParam, pResult))
        return TRUE;
    AFX_MSG msg = {WM_NOTIFY, wParam, lParam, static_cast<UINT>(pHeader->idFrom), pHeader->code};
    return DispatchMessageEntry(msg, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Adding the base keeps reflected messages apart from the same messages that the control
    // receives for itself.
    AFX_MSG msg = {WM_REFLECT_BASE + message, wParam, lParam, 0, 0};
    if (message == WM_COMMAND) {
        msg.nID = LOWORD(wParam);
        msg.nCode = HIWORD(wParam);
    } else if (message == WM_NOTIFY) {
        const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
        msg.nID = static_cast<UINT>(pHeader->idFrom);
        msg.nCode = pHeader->code;
    } else if (IsCtlColorMessage(message)) {
        // The whole colour range shares one reflected message, and the code tells the kinds apart:
        // WM_CTLCOLORSTATIC, the last of them, gives 6.
        msg.message = WM_REFLECT_BASE + WM_CTLCOLORMSGBOX;
        msg.nCode = message - WM_CTLCOLORMSGBOX;
    }
    // Collected locally, so that *pResult is untouched when the control declines and the parent
    // carries on.
    LRESULT result = 0;
    if (!DispatchMessageEntry(msg, &result))
        return FALSE;
    // A control that gives no brush leaves the colours to its parent.
    if (IsCtlColorMessage(message) && result == 0)
        return FALSE;
    *pResult = result;
    return TRUE;
}

BOOL AfxReflectToChild(HWND hChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Looks only for permanent objects; a temporary one is never offered its notifications.
    CWnd* pChild = CWnd::FromHandlePermanent(hChild);
    if (pChild == NULL)
        return FALSE;
    return pChild->OnChildNotify(message, wParam, lParam, pResult);
}

LRESULT AfxProcessWndProcException(CException* e, UINT message, HWND hWnd) {
    // Ends the wait cursor before the report is shown, since the user has to answer it.
    AfxResetWaitCursor();
    e->ReportError(MB_OK | MB_ICONSTOP);
    e->Delete();
    if (message == WM_CREATE)
        return -1; // the window is not made
    if (message == WM_PAINT && hWnd != NULL)
        ::ValidateRect(hWnd, NULL); // no endless repaint of what failed to paint
    return 0;
}

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handlers can send messages and so re-enter this function. The saved copy lets the outer
    // handler's Default() still see its own message after the inner call, and is restored after a
    // caught CException* as well.
    MSG previous = s_currentMsg;
    s_currentMsg.hwnd = hWnd;
    s_currentMsg.message = message;
    s_currentMsg.wParam = wParam;
    s_currentMsg.lParam = lParam;
    LRESULT result = 0;
    try {
        result = pWnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        result = AfxProcessWndProcException(e, message, hWnd);
    }
    s_currentMsg = previous;
    // WM_NCDESTROY is a window's last message, so the link is undone here. PostNcDestroy comes
    // last because an override may delete the object; pWnd is not used after it.
    if (message == WM_NCDESTROY && pWnd->m_hWnd == hWnd) {
        pWnd->UnsubclassWindow();
        pWnd->PostNcDestroy();
    }
    return result;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    // Messages can still arrive once the object is detached, for instance through a procedure that
    // kept AfxWndProc as its predecessor.
    if (pWnd == NULL)
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    return AfxCallWndProc(pWnd, hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG* pMsg) {
    (void)pMsg;
    return FALSE;
}

BOOL AfxPreTranslateMessage(MSG* pMsg) {
    for (HWND hWnd = pMsg->hwnd; hWnd != NULL; hWnd = ::GetParent(hWnd)) {
        if (CWnd* pWnd = CWnd::FromHandlePermanent(hWnd)) {
            if (pWnd->PreTranslateMessage(pMsg))
                return TRUE;
        }
        // Stops at the first window that is not a child. For an owned popup GetParent returns the
        // owner, so going on would offer a dialog's messages to the window behind it.
        if (!(::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD))
            break;
    }
    return FALSE;
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
    HWND hItem = ::GetDlgItem(m_hWnd, nID);
    if (hItem == NULL) {
        // Emptied so that the caller does not read old text when the control is missing.
        rString.Empty();
        return 0;
    }
    CWnd* pItem = FromHandle(hItem);
    pItem->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::GetWindowText(CString& rString) const {
    int nLength = ::GetWindowTextLengthW(m_hWnd);
    LPWSTR pBuffer = rString.GetBuffer(nLength);
    // The extra character is for the terminating null. The length asked for earlier can be larger
    // than the real text, so the string is closed at the number actually copied.
    int nCopied = ::GetWindowTextW(m_hWnd, pBuffer, nLength + 1);
    rString.ReleaseBuffer(nCopied > 0 ? nCopied : 0);
}

namespace {

BOOL ModifyWindowLong(HWND hWnd, int nIndex, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(hWnd, nIndex));
    // Removes before adding, so a bit named in both ends up set: style 5 with 1 removed and 2
    // added becomes 6. FALSE means nothing changed, and then the window is not repositioned
    // either.
    DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    if (dwStyle == dwNewStyle)
        return FALSE;
    ::SetWindowLongW(hWnd, nIndex, static_cast<LONG>(dwNewStyle));
    if (nFlags != 0)
        ::SetWindowPos(hWnd, NULL, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

} // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return ModifyWindowLong(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return ModifyWindowLong(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

// A RECT has the layout of two points, so both corners are converted in one call.
void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::MapWindowPoints(m_hWnd, NULL, reinterpret_cast<LPPOINT>(lpRect), 2);
}

CWnd* CWnd::GetSafeOwner(CWnd* pParent) {
    HWND hWnd = pParent != NULL ? pParent->m_hWnd : NULL;
    if (hWnd == NULL) {
        CWnd* pMain = AfxGetMainWnd();
        hWnd = pMain != NULL ? pMain->m_hWnd : NULL;
    }
    if (hWnd == NULL || !::IsWindow(hWnd))
        return NULL;
    // Climbs from a control to its top-level window, because that is the window a modal run has to
    // disable.
    while (::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD) {
        HWND hParent = ::GetParent(hWnd);
        if (hParent == NULL)
            break;
        hWnd = hParent;
    }
    return FromHandle(hWnd);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    DWORD dwStyle = GetStyle();
    HWND hCenter = pAlternateOwner != NULL ? pAlternateOwner->m_hWnd : NULL;
    if (hCenter == NULL)
        hCenter = (dwStyle & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);

    CRect rcDialog;
    GetWindowRect(&rcDialog);
    CRect rcArea;
    CRect rcCenter;
    if (dwStyle & WS_CHILD) {
        ::GetClientRect(::GetParent(m_hWnd), &rcArea);
        rcCenter = rcArea;
        // A centre window other than the parent is measured on the screen, so its rectangle is
        // mapped into the parent's client coordinates, in which a child is placed.
        if (hCenter != ::GetParent(m_hWnd) && hCenter != NULL) {
            ::GetWindowRect(hCenter, &rcCenter);
            ::MapWindowPoints(NULL, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&rcCenter), 2);
        }
    } else {
        // Uses the work area of the monitor nearest the owner, which leaves out the taskbar.
        HMONITOR hMonitor = ::MonitorFromWindow(hCenter != NULL ? hCenter : m_hWnd, MONITOR_DEFAULTTONEAREST);
        MONITORINFO mi = {sizeof(mi)};
        ::GetMonitorInfoW(hMonitor, &mi);
        rcArea = mi.rcWork;
        // An owner that is hidden or minimised gives no useful centre.
        if (hCenter != NULL && ::IsWindowVisible(hCenter) && !::IsIconic(hCenter))
            ::GetWindowRect(hCenter, &rcCenter);
        else
            rcCenter = rcArea;
    }

    // Midpoint less half the size: a centre area from 100 to 500 and a width of 200 give 300 - 100
    // = 200.
    int x = (rcCenter.left + rcCenter.right) / 2 - rcDialog.Width() / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - rcDialog.Height() / 2;
    // The right and bottom limits are applied before the left and top ones, so an oversized window
    // keeps its upper left corner in view: 1000 wide in an area from 0 to 800 gives -200, then 0.
    if (x + rcDialog.Width() > rcArea.right)
        x = rcArea.right - rcDialog.Width();
    if (x < rcArea.left)
        x = rcArea.left;
    if (y + rcDialog.Height() > rcArea.bottom)
        y = rcArea.bottom - rcDialog.Height();
    if (y < rcArea.top)
        y = rcArea.top;
    SetWindowPos(NULL, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::EnableToolTips(BOOL bEnable) {
    BOOL bPrevious = m_bToolTips;
    m_bToolTips = bEnable;
    return bPrevious;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFOW* pTI) const {
    (void)point;
    (void)pTI;
    // -1 means there is no tool at the point; a derived class overrides this to report its own.
    return -1;
}

int CWnd::RunModalLoop() {
    m_bInModalLoop = TRUE;
    m_bContinueModal = TRUE;
    // The condition is tested between messages, so a handler that calls EndModalLoop still
    // finishes before the loop ends.
    while (ContinueModal()) {
        MSG msg;
        BOOL bResult = ::GetMessageW(&msg, NULL, 0, 0);
        if (bResult == -1)
            break;
        if (bResult == 0) {
            // Leave WM_QUIT for the loop outside this one.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!AfxPreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    m_bInModalLoop = FALSE;
    m_bContinueModal = FALSE;
    return m_nModalResult;
}

void CWnd::EndModalLoop(int nResult) {
    m_nModalResult = nResult;
    // A later call can still replace the result while the loop unwinds, but posts no second
    // wake-up.
    if (m_bContinueModal) {
        m_bContinueModal = FALSE;
        ::PostMessageW(m_hWnd, WM_NULL, 0, 0); // wakes the loop up
    }
}

HWND CWnd::BeginModalOwner(CWnd* pParent) {
    CWnd* pOwner = GetSafeOwner(pParent);
    m_hModalOwner = pOwner != NULL ? pOwner->m_hWnd : NULL;
    // Remembers whether this run did the disabling. An owner already disabled by an outer modal
    // run is then left disabled when this one ends.
    m_bModalOwnerDisabled = m_hModalOwner != NULL && ::IsWindowEnabled(m_hModalOwner);
    if (m_bModalOwnerDisabled)
        ::EnableWindow(m_hModalOwner, FALSE);
    return m_hModalOwner;
}

void CWnd::EndModalOwner() {
    if (m_bModalOwnerDisabled)
        ::EnableWindow(m_hModalOwner, TRUE);
    // Passes the activation on only if this window has it, so that another active window does not
    // lose it.
    if (m_hModalOwner != NULL && m_hWnd != NULL && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(m_hModalOwner);
    m_hModalOwner = NULL;
    m_bModalOwnerDisabled = FALSE;
    if (m_hWnd != NULL)
        DestroyWindow();
}
