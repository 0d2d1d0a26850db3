// Replaces the shell calls with recorders for the lifetime of the object.
#pragma once

#include "services/FileHelpers.h"

#include <string>
#include <vector>

// One recorded ShellExecute call. The strings are copies, and since a NULL verb or folder is
// stored as an empty string, the two flags keep NULL and empty apart.
struct ShellCall {
    HWND owner;
    std::wstring verb, file, folder;
    bool verbNull, folderNull;
    int show;
};

struct FileOperationCall {
    UINT func;
    std::wstring from; // with the list's terminators as '|'
    bool toNull;
    HWND owner;
    FILEOP_FLAGS flags;
};

class ShellRecorder {
public:
    // Saves the current function pointers before replacing them. The records are shared by all
    // recorders, so a new one starts by clearing them.
    ShellRecorder() : m_previous(g_ShellOps) {
        Calls().clear();
        Deletes().clear();
        // ShellExecute reports success with a value above 32, so 42 stands for a call that worked;
        // a test can set a lower value to play a failure.
        Result() = 42;
        g_ShellOps.pfnShellExecute = RecordExecute;
        g_ShellOps.pfnFileOperation = RecordFileOperation;
    }
    // Puts back the pointers found at construction, so nested recorders must end in reverse order.
    ~ShellRecorder() { g_ShellOps = m_previous; }
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    // Static because the recording functions are plain callbacks that get no object pointer.
    static std::vector<ShellCall>& Calls() {
        static std::vector<ShellCall> calls;
        return calls;
    }
    static std::vector<FileOperationCall>& Deletes() {
        static std::vector<FileOperationCall> calls;
        return calls;
    }
    // What the recorded ShellExecute returns.
    static INT_PTR& Result() {
        static INT_PTR result = 42;
        return result;
    }

private:
    static HINSTANCE WINAPI RecordExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR folder, INT show) {
        Calls().push_back(
            {owner, verb ? verb : L"", file ? file : L"", folder ? folder : L"", verb == NULL, folder == NULL, show});
        return reinterpret_cast<HINSTANCE>(Result());
    }
    static int WINAPI RecordFileOperation(LPSHFILEOPSTRUCTW op) {
        std::wstring from;
        // pFrom is a list of strings ended by an empty one; each step skips a string and its NUL,
        // so "a\0b\0\0" becomes "a|b|".
        for (LPCWSTR p = op->pFrom; *p; p += lstrlenW(p) + 1)
            from += std::wstring(p) + L"|";
        Deletes().push_back({op->wFunc, from, op->pTo == NULL, op->hwnd, op->fFlags});
        // Zero means success, though no file has been touched.
        return 0;
    }

    ShellOps m_previous;
};
