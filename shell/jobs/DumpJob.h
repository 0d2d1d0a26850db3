// The dump page's values and actions without its window: the result path proposed for a chosen
// source, and the dump with its checks, progress text and message.
#pragma once

#include "framework/String.h"
#include "shell/jobs/PageUi.h"

class CDumpJob {
public:
    // The dump keeps no settings.
    void LoadSettings() {}
    void SaveSettings() {}

    // The file as the source, and its path with the extension ".txt" as the result.
    void UseSourceFile(LPCWSTR lpszPath);

    // The start button: checks the inputs, writes the source's directories as text to the result
    // file and opens it with the shell.
    void Start(CPageUi& ui);

    CString m_strSource;
    CString m_strResult;
};
