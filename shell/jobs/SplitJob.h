// The split page's values and actions without its window: settings, the output folder proposed for
// a chosen source, and the split itself with its checks, progress and counter texts and messages.
#pragma once

#include "framework/String.h"
#include "shell/jobs/PageUi.h"

class CSplitJob {
public:
    static const int MAX_DIGITS = 8;

    void LoadSettings();
    void SaveSettings();

    // The file as the source, and its path without the extension as the output folder.
    void UseSourceFile(LPCWSTR lpszPath);
    // The output name format for the digit count: "%0<n>d.tif", or "%d.tif" for 0 digits.
    CString NameFormat() const;

    // The start button: checks the inputs and writes every page of the source, in page order, to a
    // file of its own in the output folder.
    void Start(CPageUi& ui);

    CString m_strSource;
    CString m_strOutputFolder;
    int m_nDigits = 0;
    int m_nJpegMode = -1;
};
