// Message maps: every class that handles messages has one static table of entries (message,
// notification code, control id range, handler) chained to its base class's table. The dispatcher
// (CCmdTarget::FindMessageEntry) walks a class's table and then its bases'; the first match wins.
//
//   // In the class:          DECLARE_MESSAGE_MAP()
//   // In the .cpp:
//   BEGIN_MESSAGE_MAP(CMyPage, CPropertyPage)
//       ON_WM_DESTROY()
//       ON_BN_CLICKED(IDC_START, OnStart)
//       ON_MESSAGE(WM_FILE_DROPPED, OnFileDropped)
//   END_MESSAGE_MAP()
//
// Each entry's handler is a small thunk that unpacks the message's parameters and calls the
// member of the class named in BEGIN_MESSAGE_MAP, so handlers are type-checked where they are named.
#pragma once

#include <windows.h>

class CCmdTarget;

// One message as the dispatcher hands it to a thunk.
struct AFX_MSG {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT nID;   // control or command id (WM_COMMAND, WM_NOTIFY); 0 otherwise
    UINT nCode; // notification code (WM_COMMAND, WM_NOTIFY); 0 otherwise
};

// Calls the handler; TRUE when the message counts as handled, with its result in *pResult.
typedef BOOL (*AFX_MSGTHUNK)(CCmdTarget* pTarget, const AFX_MSG& msg, LRESULT* pResult);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // window message, WM_COMMAND, WM_NOTIFY, or a reflected message (WM_REFLECT_BASE + message)
    UINT nCode;    // notification code for WM_COMMAND and WM_NOTIFY entries
    UINT nID;      // first control id (WM_COMMAND, WM_NOTIFY)
    UINT nLastID;  // last control id of the range
    AFX_MSGTHUNK pfnThunk;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// A control's own copy of a notification that it sent to its parent (WM_COMMAND, WM_NOTIFY,
// WM_DRAWITEM, WM_CTLCOLOR...): the parent offers it to the control first.
#define WM_REFLECT_BASE (WM_USER + 0x1C00)

#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                                                \
        return GetThisMessageMap();                                                                                    \
    }                                                                                                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                                                   \
        using TheBaseClass = baseClass;                                                                                \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                                                              \
    { 0, 0, 0, 0, NULL }                                                                                               \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, entries};                                  \
    return &messageMap;                                                                                                \
    }

// A thunk whose body sees p (the object as ThisClass), msg and pResult.
#define AFX_THUNK(body)                                                                                                \
    [](CCmdTarget* pTarget, const AFX_MSG& msg, LRESULT* pResult) -> BOOL {                                            \
        ThisClass* p = static_cast<ThisClass*>(pTarget);                                                               \
        (void)p;                                                                                                       \
        (void)msg;                                                                                                     \
        (void)pResult;                                                                                                 \
        body                                                                                                           \
    }

#define AFX_ENTRY(message, code, first, last, body) {message, code, first, last, AFX_THUNK(body)},

// Any message: LRESULT OnX(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                                                 \
    AFX_ENTRY(message, 0, 0, 0, *pResult = p->memberFxn(msg.wParam, msg.lParam); return TRUE;)

// Commands and control notifications: void OnX().
#define ON_COMMAND(id, memberFxn) AFX_ENTRY(WM_COMMAND, 0, id, id, p->memberFxn(); *pResult = 0; return TRUE;)
#define ON_CONTROL(code, id, memberFxn) AFX_ENTRY(WM_COMMAND, code, id, id, p->memberFxn(); *pResult = 0; return TRUE;)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)

// WM_NOTIFY from a child: void OnX(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, memberFxn)                                                                                 \
    AFX_ENTRY(WM_NOTIFY, static_cast<UINT>(code), id, id, *pResult = 0;                                                \
              p->memberFxn(reinterpret_cast<NMHDR*>(msg.lParam), pResult); return TRUE;)
// WM_NOTIFY from any child in the id range: BOOL OnX(UINT id, NMHDR*, LRESULT*), FALSE passes it on.
#define ON_NOTIFY_EX_RANGE(code, idFirst, idLast, memberFxn)                                                           \
    AFX_ENTRY(WM_NOTIFY, static_cast<UINT>(code), idFirst, idLast, *pResult = 0;                                       \
              return p->memberFxn(msg.nID, reinterpret_cast<NMHDR*>(msg.lParam), pResult);)

// A control's own notifications, reflected back to it by its parent.
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                                             \
    AFX_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0xFFFF, *pResult = 0;                           \
              p->memberFxn(reinterpret_cast<NMHDR*>(msg.lParam), pResult); return TRUE;)
#define ON_CONTROL_REFLECT(code, memberFxn)                                                                            \
    AFX_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0xFFFF, p->memberFxn(); *pResult = 0; return TRUE;)
// HBRUSH CtlColor(CDC*, UINT nCtlColor) for every WM_CTLCOLOR... message of the control.
#define ON_WM_CTLCOLOR_REFLECT()                                                                                       \
    AFX_ENTRY(WM_REFLECT_BASE + WM_CTLCOLORMSGBOX, 0, 0, 0xFFFF, CDC dc(reinterpret_cast<HDC>(msg.wParam));            \
              *pResult = reinterpret_cast<LRESULT>(p->CtlColor(&dc, msg.nCode)); return TRUE;)
// void DrawItem(LPDRAWITEMSTRUCT) for the control's WM_DRAWITEM.
#define ON_WM_DRAWITEM_REFLECT()                                                                                       \
    AFX_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, 0, 0, 0xFFFF,                                                             \
              p->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(msg.lParam));                                             \
              *pResult = TRUE; return TRUE;)

// Window messages with unpacked parameters.
#define ON_WM_CREATE()                                                                                                 \
    AFX_ENTRY(WM_CREATE, 0, 0, 0, *pResult = p->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(msg.lParam)); return TRUE;)
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, 0, 0, 0, p->OnDestroy(); *pResult = 0; return TRUE;)
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, 0, 0, 0, p->OnPaint(); *pResult = 0; return TRUE;)
#define ON_WM_ERASEBKGND()                                                                                             \
    AFX_ENTRY(WM_ERASEBKGND, 0, 0, 0, CDC dc(reinterpret_cast<HDC>(msg.wParam)); *pResult = p->OnEraseBkgnd(&dc);      \
              return TRUE;)
#define ON_WM_KEYDOWN()                                                                                                \
    AFX_ENTRY(WM_KEYDOWN, 0, 0, 0,                                                                                     \
              p->OnKeyDown(static_cast<UINT>(msg.wParam), LOWORD(msg.lParam), HIWORD(msg.lParam));                     \
              *pResult = 0; return TRUE;)
#define ON_WM_DROPFILES()                                                                                              \
    AFX_ENTRY(WM_DROPFILES, 0, 0, 0, p->OnDropFiles(reinterpret_cast<HDROP>(msg.wParam)); *pResult = 0; return TRUE;)
#define ON_WM_ACTIVATE()                                                                                               \
    AFX_ENTRY(                                                                                                         \
        WM_ACTIVATE, 0, 0, 0,                                                                                          \
        p->OnActivate(LOWORD(msg.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(msg.lParam)), HIWORD(msg.wParam));   \
        *pResult = 0; return TRUE;)
#define ON_WM_SETCURSOR()                                                                                              \
    AFX_ENTRY(WM_SETCURSOR, 0, 0, 0,                                                                                   \
              *pResult = p->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(msg.wParam)), LOWORD(msg.lParam),      \
                                        HIWORD(msg.lParam));                                                           \
              return TRUE;)
#define ON_WM_MOUSEMOVE()                                                                                              \
    AFX_ENTRY(WM_MOUSEMOVE, 0, 0, 0, p->OnMouseMove(static_cast<UINT>(msg.wParam), CPoint(msg.lParam)); *pResult = 0;  \
              return TRUE;)
#define ON_WM_SIZE()                                                                                                   \
    AFX_ENTRY(WM_SIZE, 0, 0, 0, p->OnSize(static_cast<UINT>(msg.wParam), LOWORD(msg.lParam), HIWORD(msg.lParam));      \
              *pResult = 0; return TRUE;)
#define ON_WM_TIMER()                                                                                                  \
    AFX_ENTRY(WM_TIMER, 0, 0, 0, p->OnTimer(static_cast<UINT_PTR>(msg.wParam)); *pResult = 0; return TRUE;)
#define ON_WM_SYSCOMMAND()                                                                                             \
    AFX_ENTRY(WM_SYSCOMMAND, 0, 0, 0, p->OnSysCommand(static_cast<UINT>(msg.wParam), msg.lParam); *pResult = 0;        \
              return TRUE;)
#define ON_WM_GETMINMAXINFO()                                                                                          \
    AFX_ENTRY(WM_GETMINMAXINFO, 0, 0, 0, p->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(msg.lParam)); *pResult = 0;  \
              return TRUE;)
