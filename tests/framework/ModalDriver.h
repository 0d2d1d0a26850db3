// Drives modal windows from inside their loop. Each queued action runs once, on the next top-level
// window of this thread that becomes active and has not had an action yet; it runs from a timer of
// that window, so the window's start-up is over and its modal loop is running.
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
        m_hHook = SetWindowsHookExW(WH_CBT, &CbtProc, NULL, GetCurrentThreadId());
    }
    ~ModalDriver() {
        if (m_hHook != NULL)
            UnhookWindowsHookEx(m_hHook);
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
    static const UINT_PTR kTimerId = 0x7A11;

    static LRESULT CALLBACK CbtProc(int nCode, WPARAM wParam, LPARAM lParam) {
        if (nCode == HCBT_ACTIVATE && s_pDriver != nullptr) {
            HWND hWnd = reinterpret_cast<HWND>(wParam);
            if (!s_pDriver->m_actions.empty() && s_pDriver->m_seen.insert(hWnd).second)
                SetTimer(hWnd, kTimerId, 0, &TimerProc);
        }
        return CallNextHookEx(NULL, nCode, wParam, lParam);
    }

    static void CALLBACK TimerProc(HWND hWnd, UINT, UINT_PTR nId, DWORD) {
        KillTimer(hWnd, nId);
        if (s_pDriver == nullptr || s_pDriver->m_actions.empty())
            return;
        Action action = std::move(s_pDriver->m_actions.front());
        s_pDriver->m_actions.pop_front();
        s_pDriver->m_nDone++;
        action(hWnd);
    }

    static inline ModalDriver* s_pDriver = nullptr;
    HHOOK m_hHook;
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
