// Whole-file input and output, folder creation, shell operations on files, and number parsing.
// Paths are wide strings that fit MAX_PATH buffers; longer ones are refused where noted.
#pragma once

#include <windows.h>

#include <shellapi.h>

// Reads the whole file into a buffer from malloc (*ppBuffer, released by the caller with free)
// and returns its size, also stored in *pnSize. Any failure, an empty file and a file of 4 GB or
// more give 0 with a NULL buffer.
UINT ReadWholeFile(LPCWSTR lpszPath, BYTE** ppBuffer, UINT* pnSize);

// Creates or empties the file and writes nSize bytes. FALSE when it cannot be opened or a write
// fails (the part already written stays). *pbOpened, when asked for, tells whether the file was
// opened, so that a caller knows whether what is there now is its own.
BOOL WriteWholeFile(LPCWSTR lpszPath, const void* lpData, UINT nSize, BOOL* pbOpened = NULL);

// Creates every folder named before the path's last backslash (the last piece is taken as a file
// name). A network path's \\server\share\ and a drive's X:\ are never created.
BOOL CreateFolderPath(LPCWSTR lpszPath);
// Where CreateFolderPath starts to look for folders to create: after \\server\share\, after X: or
// X:\, else 0. -1 when the path ends inside a network prefix, which leaves nothing to create.
int FolderPathScanStart(LPCWSTR lpszPath);

// The shell's default action for the path, maximised, working in the path's folder (X:\ for a file
// in a drive's root). Returns the shell's result; NULL for a path that does not fit MAX_PATH.
HINSTANCE OpenWithShell(LPCWSTR lpszPath);

// The shell's default action for the path in a normal window, working in the shortcut's own
// working folder or else in the path's folder. TRUE when the shell started it.
BOOL OpenFileInFolder(LPCWSTR lpszPath);

// Deletes the file through the shell without any confirmation or error display; to the recycle
// bin when bRecycle is set. Reports nothing.
void DeleteFileSilently(LPCWSTR lpszPath, BOOL bRecycle);

// When the path is a shortcut, fills the buffers that are given (either may be NULL) with its
// target and working folder and returns TRUE. Needs COM initialised on the thread.
BOOL ResolveShortcut(HWND hOwner, LPCWSTR lpszPath, LPWSTR lpszTarget, int nTargetSize, LPWSTR lpszFolder,
                     int nFolderSize);

// The text's leading decimal number as _wtol reads it; 0 for NULL or empty text.
int StrToIntSafe(LPCWSTR lpszText);

// The two calls that hand work to the shell. Tests point them at recorders to see what would be
// opened or deleted without starting anything.
struct ShellOps {
    HINSTANCE(WINAPI* pfnShellExecute)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    int(WINAPI* pfnFileOperation)(LPSHFILEOPSTRUCTW);
};
extern ShellOps g_ShellOps;
