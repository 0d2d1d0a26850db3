// The merge page's values and actions without its window: settings, the paths proposed for a
// chosen folder, and the merge itself with its checks, progress texts, log entries and messages.
#pragma once

#include "framework/String.h"
#include "shell/jobs/PageUi.h"

class CMergeJob {
public:
    // The limit on input files per output file that the page accepts.
    static const int MIN_FILES_PER_PART = 2;
    static const int MAX_FILES_PER_PART = 10000;

    // Settings to their defaults, then to the stored values within their ranges.
    void LoadSettings();
    // Every setting back to the store, which writes only the ones that changed.
    void SaveSettings();

    // The folder as the source, and the folder's name plus ".tif" as the output.
    void UseSourceFolder(LPCWSTR lpszFolder);
    // The search pattern of the chosen file types: "*.tif;*.tiff" and the ones ticked.
    CString SearchPattern() const;

    // The start button: checks the inputs, merges every matching file of the source folder into
    // the output (or its numbered parts), logs the files that fail and ends with a message.
    void Start(CPageUi& ui);

    CString m_strOutput;
    int m_nSortMode = -1;
    CString m_strSource;
    BOOL m_bLimitFiles = FALSE;
    int m_nFilesPerPart = 0;
    BOOL m_bAddJpg = FALSE;
    BOOL m_bAddBmp = FALSE;
    BOOL m_bAddPng = FALSE;
    BOOL m_bAddGif = FALSE;
};

// The names of a merge's outputs: the output path as typed, or, for a merge in numbered parts,
// the path without its extension followed by "_" and the part number from 1 formatted "%02d.tif".
class CMergeOutputNames {
public:
    CMergeOutputNames(LPCWSTR lpszOutput, BOOL bNumbered);

    CString PartName(int nPart) const;
    // TRUE when the name of every part up to nParts fits a MAX_PATH buffer.
    BOOL Fits(int nParts) const;
    // TRUE when the bare file name, listed in the output's folder, is the name of one of the parts
    // 1 to nParts (ignoring case), the parts taken in their long form however the output was typed.
    BOOL IsPartName(LPCWSTR lpszName, int nParts) const;

private:
    // The number behind the name's last "_" and before its extension; 0 when there is none.
    static int PartNumberIn(LPCWSTR lpszName);

    CString m_strOutput;
    BOOL m_bNumbered;
    CString m_strLongName; // of the one output, when it is not written in parts
};
