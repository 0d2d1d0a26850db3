// Helpers of the page tests: a recorder standing in for a page's window, and the settings store
// pointed at an INI file in a test folder.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "services/SettingsStore.h"
#include "shell/jobs/PageUi.h"

namespace pagetest {

// Records what an action shows, in order: "progress: ...", "counter: ...", "message: ..."
// (an OK box), "question: ..." (Yes and No), "wait", "end wait". Questions get `answer`.
class PageUiRecorder : public CPageUi {
public:
    void SetProgressText(LPCWSTR lpszText) override { events.push_back(std::wstring(L"progress: ") + lpszText); }
    void SetCounterText(LPCWSTR lpszText) override { events.push_back(std::wstring(L"counter: ") + lpszText); }
    int ShowMessage(LPCWSTR lpszText, UINT nType) override {
        bool question = (nType & MB_TYPEMASK) == MB_YESNO;
        events.push_back(std::wstring(question ? L"question: " : L"message: ") + lpszText);
        icons.push_back(nType & MB_ICONMASK);
        if (onMessage)
            onMessage(lpszText);
        return question ? answer : IDOK;
    }
    void BeginWaitCursor() override { events.push_back(L"wait"); }
    void EndWaitCursor() override { events.push_back(L"end wait"); }

    // The events without the progress and counter texts.
    std::vector<std::wstring> Shown() const {
        std::vector<std::wstring> shown;
        for (const std::wstring& e : events) {
            if (e.rfind(L"progress: ", 0) != 0 && e.rfind(L"counter: ", 0) != 0)
                shown.push_back(e);
        }
        return shown;
    }
    // The texts of the events that begin with the prefix ("progress: ", "counter: "), prefix removed.
    std::vector<std::wstring> Texts(const std::wstring& prefix) const {
        std::vector<std::wstring> texts;
        for (const std::wstring& e : events) {
            if (e.rfind(prefix, 0) == 0)
                texts.push_back(e.substr(prefix.size()));
        }
        return texts;
    }

    std::vector<std::wstring> events;
    std::vector<UINT> icons;
    int answer = IDNO;
    std::function<void(LPCWSTR)> onMessage;
};

// The settings store reads and writes the INI file at `path` for the life of the object.
class SettingsInFile {
public:
    explicit SettingsInFile(const std::wstring& path) {
        lstrcpynW(m_szIni, path.c_str(), MAX_PATH);
        Reload();
    }
    ~SettingsInFile() {
        g_ParaBlock.Reset();
        g_ParaBlock.SetFile(L"", NULL);
    }
    SettingsInFile(const SettingsInFile&) = delete;
    SettingsInFile& operator=(const SettingsInFile&) = delete;

    // As at a new start of the program.
    void Reload() {
        g_ParaBlock.Reset();
        g_ParaBlock.SetFile(L"ParaBlock", m_szIni);
        g_ParaBlock.Read();
    }
    void Store(LPCWSTR key, LPCWSTR value) {
        WritePrivateProfileStringW(L"ParaBlock", key, value, m_szIni);
        Reload();
    }
    std::wstring Stored(LPCWSTR key) const {
        WCHAR text[512];
        GetPrivateProfileStringW(L"ParaBlock", key, L"<absent>", text, 512, m_szIni);
        return text;
    }
    bool FileExists() const { return GetFileAttributesW(m_szIni) != INVALID_FILE_ATTRIBUTES; }

private:
    WCHAR m_szIni[MAX_PATH];
};

} // namespace pagetest
