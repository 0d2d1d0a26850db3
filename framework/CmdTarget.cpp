/*
 * Routes messages to handlers through tables chained from derived to base class, and keeps one
 * wait cursor for the whole program. DispatchMessageEntry has FindMessageEntry pick the first
 * matching entry, then runs its thunk. The wait cursor functions share a nesting count and one
 * saved cursor, so a Begin needs its End.
 */
#include "framework/CmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {

int s_nWaitCursorCount = 0;
HCURSOR s_hCursorBeforeWait = NULL;

// A command entry without a code (ON_COMMAND) also takes accelerator commands (code 1).
BOOL CodeMatches(const AFX_MSGMAP_ENTRY& entry, UINT nCode) {
    if (entry.nCode == nCode)
        return TRUE;
    return entry.nMessage == WM_COMMAND && entry.nCode == 0 && nCode == 1;
}

BOOL EntryMatches(const AFX_MSGMAP_ENTRY& entry, UINT nMessage, UINT nCode, UINT nID) {
    if (entry.nMessage != nMessage)
        return FALSE;
    switch (nMessage) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_REFLECT_BASE + WM_COMMAND:
    case WM_REFLECT_BASE + WM_NOTIFY:
        return CodeMatches(entry, nCode) && nID >= entry.nID && nID <= entry.nLastID;
    default:
        return TRUE;
    }
}

} // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The null thunk ends the table and the null base ends the chain; the loops in
    // FindMessageEntry stop on these.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, NULL}};
    static const AFX_MSGMAP messageMap = {NULL, entries};
    return &messageMap;
}

// The search starts at the most derived map, so a derived class's entry hides a base entry for the
// same message.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != NULL;
         pMap = pMap->pfnGetBaseMap != NULL ? pMap->pfnGetBaseMap() : NULL) {
        for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->pfnThunk != NULL; ++pEntry) {
            if (EntryMatches(*pEntry, nMessage, nCode, nID))
                return pEntry;
        }
    }
    return NULL;
}

BOOL CCmdTarget::DispatchMessageEntry(const AFX_MSG& msg, LRESULT* pResult) {
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(msg.message, msg.nCode, msg.nID);
    if (pEntry == NULL)
        return FALSE;
    LRESULT result = 0;
    // A handler that declines ends the search: no base entry is tried, and *pResult stays
    // untouched.
    if (!pEntry->pfnThunk(this, msg, &result))
        return FALSE;
    if (pResult != NULL)
        *pResult = result;
    return TRUE;
}

void CCmdTarget::BeginWaitCursor() {
    AfxBeginWaitCursor();
}

void CCmdTarget::EndWaitCursor() {
    AfxEndWaitCursor();
}

void AfxBeginWaitCursor() {
    HCURSOR hPrevious = ::SetCursor(::LoadCursorW(NULL, IDC_WAIT));
    // Only the outermost call saves the cursor; a nested one would save the wait cursor itself.
    if (s_nWaitCursorCount++ == 0)
        s_hCursorBeforeWait = hPrevious;
}

void AfxEndWaitCursor() {
    if (s_nWaitCursorCount == 0)
        return;
    if (--s_nWaitCursorCount == 0) {
        ::SetCursor(s_hCursorBeforeWait != NULL ? s_hCursorBeforeWait : ::LoadCursorW(NULL, IDC_ARROW));
        s_hCursorBeforeWait = NULL;
    }
}

void AfxResetWaitCursor() {
    if (s_nWaitCursorCount > 0) {
        // With 3 calls pending, the count drops to 1 and a single End restores the cursor.
        s_nWaitCursorCount = 1;
        AfxEndWaitCursor();
    }
}

int AfxGetWaitCursorCount() {
    return s_nWaitCursorCount;
}
