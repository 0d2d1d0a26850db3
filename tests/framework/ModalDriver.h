// Drives modal windows from inside their loop. Each queued action runs once, on the next dialog
// of this thread that is enabled and has not had an action yet (a modal dialog's owner is
// disabled, so that is the dialog that runs the loop). A thread timer looks for it from inside the
// running loop, so the dialog's start-up is over when the action runs; no activation is waited
// for, which another program's window may hold.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <set>

class ModalDriver {
public:
    typedef std::function<void(HWND)> Action;

    ModalDriver() {
        s_pDriver = this;
        m_nTimer = SetTimer(NULL, 0, 10, &TimerProc);
    }
    ~ModalDriver() {
        if (m_nTimer != 0)
            KillTimer(NULL, m_nTimer);
        s_pDriver = nullptr;
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    ModalDriver& Then(Action action) {
        m_actions.push_back(std::move(action));
        return *this;
    }
    // Actions that ran so far.
    int Done() const { return m_nDone; }
    bool Pending() const { return !m_actions.empty(); }

private:
    static BOOL CALLBACK FindDialog(HWND hWnd, LPARAM lParam) {
        WCHAR szClass[16] = L"";
        GetClassNameW(hWnd, szClass, 16);
        if (lstrcmpW(szClass, L"#32770") == 0 && IsWindowEnabled(hWnd) && !s_pDriver->m_seen.count(hWnd)) {
            *reinterpret_cast<HWND*>(lParam) = hWnd;
            return FALSE;
        }
        return TRUE;
    }

    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD) {
        if (s_pDriver == nullptr || s_pDriver->m_actions.empty())
            return;
        HWND hDialog = NULL;
        EnumThreadWindows(GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&hDialog));
        if (hDialog == NULL)
            return;
        s_pDriver->m_seen.insert(hDialog);
        Action action = std::move(s_pDriver->m_actions.front());
        s_pDriver->m_actions.pop_front();
        s_pDriver->m_nDone++;
        // An action may open another dialog (a message box); the next action finds it from inside
        // that dialog's loop, while this one waits.
        action(hDialog);
    }

    static inline ModalDriver* s_pDriver = nullptr;
    UINT_PTR m_nTimer;
    std::deque<Action> m_actions;
    std::set<HWND> m_seen;
    int m_nDone = 0;
};

// Message boxes of AfxMessageBox, recorded instead of shown; each answers with the given button.
#include "framework/MessageBox.h"
#include "framework/String.h"

#include <vector>

class MessageBoxRecorder {
public:
    struct Box {
        CString text;
        CString caption;
        UINT type;
    };

    explicit MessageBoxRecorder(int nAnswer = IDOK) {
        s_nAnswer = nAnswer;
        s_boxes.clear();
        m_pfnPrevious = AfxSetMessageBoxHook(&Record);
    }
    ~MessageBoxRecorder() { AfxSetMessageBoxHook(m_pfnPrevious); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<Box>& Boxes() const { return s_boxes; }
    void Clear() { s_boxes.clear(); }
    void Answer(int nAnswer) { s_nAnswer = nAnswer; }

private:
    static int Record(HWND, LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType) {
        s_boxes.push_back(Box{lpszText, lpszCaption, nType});
        return s_nAnswer;
    }
    static inline std::vector<Box> s_boxes;
    static inline int s_nAnswer = IDOK;
    AfxMessageBoxHook m_pfnPrevious;
};
