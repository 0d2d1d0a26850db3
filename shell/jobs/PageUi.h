// What a page's actions need from the page's window: progress texts, message boxes and the wait
// cursor. The pages supply their controls; tests supply a recorder, so the actions run headless.
#pragma once

#include <windows.h>

class CPageUi {
public:
    virtual ~CPageUi() = default;

    // Text of the progress label (control 1007).
    virtual void SetProgressText(LPCWSTR lpszText) = 0;
    // Text of the split page's page counter (control 1008).
    virtual void SetCounterText(LPCWSTR lpszText) = 0;
    // A message box of the program (MB_OK or MB_YESNO with the warning icon); the button pressed.
    virtual int ShowMessage(LPCWSTR lpszText, UINT nType) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
};

// Shows the wait cursor from construction until End or the end of the scope, also when an
// exception ends the action early.
class CPageWaitCursor {
public:
    explicit CPageWaitCursor(CPageUi& ui) : m_ui(ui) { m_ui.BeginWaitCursor(); }
    ~CPageWaitCursor() { End(); }
    CPageWaitCursor(const CPageWaitCursor&) = delete;
    CPageWaitCursor& operator=(const CPageWaitCursor&) = delete;

    void End() {
        if (m_bShown) {
            m_bShown = false;
            m_ui.EndWaitCursor();
        }
    }

private:
    CPageUi& m_ui;
    bool m_bShown = true;
};

// A message with an OK button; a question with Yes and No, TRUE for Yes.
void ShowPageMessage(CPageUi& ui, LPCWSTR lpszText);
BOOL AskPageQuestion(CPageUi& ui, LPCWSTR lpszText);

// The end of an action that logs the files it could not write: the completion message when the log
// is empty, else the question whether to see the log, which Yes opens.
void ShowCompletionOrOfferLog(CPageUi& ui, LPCWSTR lpszDone);
// As above for an action that knows itself whether something failed: an entry that the log could
// not take must not turn a failure into the completion message.
void ShowCompletionOrOfferLog(CPageUi& ui, LPCWSTR lpszDone, BOOL bFailed);

// The view buttons: open the file (or folder) with the shell, or say why not.
void ViewFile(CPageUi& ui, LPCWSTR lpszPath);
void ViewFolder(CPageUi& ui, LPCWSTR lpszPath);
