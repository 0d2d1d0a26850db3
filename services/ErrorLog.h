// Per-file error log beside the executable: UTF-16LE with a BOM, one line per failed input file
// ("path<TAB>message<CR><LF>").
#pragma once

#include <windows.h>

enum ErrLogCode {
    ERRLOG_CREATE_FAILED = 0,
    ERRLOG_OPEN_FAILED = 1,
    ERRLOG_WRITE_FAILED = 2,
    ERRLOG_READ_FAILED = 3,
    ERRLOG_ADD_FAILED = 4,
    ERRLOG_UNKNOWN_TYPE = 5,
    ERRLOG_NO_MEMORY = 6,
    ERRLOG_DAMAGED = 7,
    ERRLOG_HAS_IMAGES = 8,
    ERRLOG_HAS_HTML = 9,
    ERRLOG_HAS_PDF = 10,
    ERRLOG_NO_PDF = 11,
    ERRLOG_NOT_FOUND = 12,
    ERRLOG_BLACK_LINES = 13,
    ERRLOG_JPG_DATA_ERROR = 14,
    ERRLOG_NOT_JPG = 15,
    ERRLOG_REPAIR_FAILED = 16,
    ERRLOG_EMPTY_FILE = 17,
    ERRLOG_TOO_LITTLE_DATA = 18,
    ERRLOG_INCOMPLETE = 19,
    ERRLOG_INDEX_FILE = 20,
    ERRLOG_MULTIPAGE_FILE = 21,
    ERRLOG_6XH_FILE = 22,
    ERRLOG_FFH_FILE = 23,
    ERRLOG_MISSING_ILLUSTRATION = 24,
    ERRLOG_CONVERT_FAILED = 25,
    ERRLOG_CODE_COUNT = 26
};

class CErrorLog {
public:
    CErrorLog();

    WCHAR m_szPath[MAX_PATH];     // the log file; empty until InitErrorLogPath
    WCHAR m_szLastFile[MAX_PATH]; // input path of the last entry since the reset
    int m_nCount;                 // entries written since the reset
};

extern CErrorLog g_ErrorLog;

// The log path for a program file: its path without extension plus "_log.txt" (D:\tools\app.exe
// gives D:\tools\app_log.txt). FALSE, and an empty result, when it would not fit MAX_PATH.
BOOL MakeErrorLogPath(LPCWSTR lpszExePath, LPWSTR lpszLogPath /* MAX_PATH */);

// Sets the log path from this executable and forgets the entries; the file itself is left alone.
void InitErrorLogPath();
// Deletes the log file and forgets the entries.
void ResetErrorLog();
// Forgets the entries and leaves the file alone: the next entry starts the file anew, so an action
// that has nothing to record leaves the log of the one before.
void ForgetErrorLogEntries();
// Appends "path<TAB>message" unless the path is empty or equals (ignoring case) the previous
// entry's. TRUE when the whole line was written.
BOOL LogError(LPCWSTR lpszPath, int nCode);
int GetErrorLogCount();
// Opens the log with the shell, or tells the user that there is none.
void ViewErrorLog();
