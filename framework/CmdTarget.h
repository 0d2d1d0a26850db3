// Base of everything that has a message map: windows and the application object.
#pragma once

#include "framework/MessageMap.h"
#include "framework/Object.h"

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
    // The first entry of this object's map chain that takes the message, or NULL.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
    // Runs the matching entry; FALSE when no entry takes the message or its handler declined it.
    BOOL DispatchMessageEntry(const AFX_MSG& msg, LRESULT* pResult);

    // The wait cursor for the whole program; calls nest.
    void BeginWaitCursor();
    void EndWaitCursor();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
};

// Wait cursor shared by CCmdTarget and CWaitCursor: the first Begin shows it, the last End restores
// the previous cursor. AfxResetWaitCursor ends every pending Begin (after an exception).
void AfxBeginWaitCursor();
void AfxEndWaitCursor();
void AfxResetWaitCursor();
int AfxGetWaitCursorCount();
