#include "services/FileHelpers.h"

#include "framework/File.h"
#include "framework/MessageBox.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>

ShellOps g_ShellOps = {ShellExecuteW, SHFileOperationW};

UINT ReadWholeFile(LPCWSTR lpszPath, BYTE** ppBuffer, UINT* pnSize) {
    // The outputs are cleared before anything can fail, so the caller may pass the buffer to free
    // whatever the result.
    if (ppBuffer != NULL)
        *ppBuffer = NULL;
    if (pnSize != NULL)
        *pnSize = 0;
    if (ppBuffer == NULL || pnSize == NULL)
        return 0;
    CFile file;
    if (!file.Open(lpszPath, CFile::modeRead | CFile::shareDenyNone))
        return 0;
    BYTE* pBuffer = NULL;
    try {
        ULONGLONG nLength = file.GetLength();
        // Read takes a UINT count and the result is a UINT, so a longer file could not be
        // represented. Zero already means failure.
        if (nLength == 0 || nLength > UINT_MAX)
            return 0;
        pBuffer = static_cast<BYTE*>(malloc(static_cast<size_t>(nLength)));
        if (pBuffer == NULL)
            return 0;
        // Others may write the file meanwhile; a short read would leave the tail undefined.
        if (file.Read(pBuffer, static_cast<UINT>(nLength)) != nLength) {
            free(pBuffer);
            return 0;
        }
        // Closed before the outputs are set: if Close throws, the handler frees the buffer and the
        // caller still sees NULL and 0.
        file.Close();
        *ppBuffer = pBuffer;
        *pnSize = static_cast<UINT>(nLength);
    } catch (CFileException* e) {
        e->Delete();
        free(pBuffer);
        return 0;
    }
    return *pnSize;
}

BOOL WriteWholeFile(LPCWSTR lpszPath, const void* lpData, UINT nSize, BOOL* pbOpened) {
    CFile file;
    const BOOL bOpened = file.Open(lpszPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    if (pbOpened != NULL)
        *pbOpened = bOpened;
    if (!bOpened)
        return FALSE;
    try {
        file.Write(lpData, nSize);
        file.Close();
    } catch (CFileException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

int FolderPathScanStart(LPCWSTR lpszPath) {
    if (lpszPath[0] == L'\\' && lpszPath[1] == L'\\') {
        const wchar_t* pServerEnd = wcschr(lpszPath + 2, L'\\');
        if (pServerEnd == NULL)
            return -1;
        const wchar_t* pShareEnd = wcschr(pServerEnd + 1, L'\\');
        if (pShareEnd == NULL)
            return -1;
        // In \\srv\share\a\b.txt the server name ends at index 5 and the share at 11, so the
        // result is 12, the index of "a".
        return static_cast<int>(pShareEnd + 1 - lpszPath);
    }
    // C:\data gives 3, past the root's backslash; C:data gives 2.
    if (lpszPath[0] != L'\0' && lpszPath[1] == L':')
        return lpszPath[2] == L'\\' ? 3 : 2;
    return 0;
}

// Creates the folder unless it exists; FALSE when a file of that name is in the way.
static BOOL EnsureFolder(LPCWSTR lpszFolder) {
    DWORD nAttributes = GetFileAttributesW(lpszFolder);
    if (nAttributes != INVALID_FILE_ATTRIBUTES)
        return (nAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Another program may have created it since the check.
    return CreateDirectoryW(lpszFolder, NULL) || GetLastError() == ERROR_ALREADY_EXISTS;
}

BOOL CreateFolderPath(LPCWSTR lpszPath) {
    if (lpszPath == NULL)
        return FALSE;
    try {
        int nStart = FolderPathScanStart(lpszPath);
        // Nothing to create counts as success.
        if (nStart < 0)
            return TRUE;
        std::wstring path(lpszPath);
        for (size_t i = nStart; i < path.size(); i++) {
            if (path[i] != L'\\')
                continue;
            path[i] = L'\0';
            if (!EnsureFolder(path.c_str()))
                return FALSE;
            path[i] = L'\\';
        }
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

HINSTANCE OpenWithShell(LPCWSTR lpszPath) {
    if (lpszPath == NULL || lstrlenW(lpszPath) >= MAX_PATH)
        return NULL;
    WCHAR szFolder[MAX_PATH];
    lstrcpyW(szFolder, lpszPath);
    wchar_t* pSlash = wcsrchr(szFolder, L'\\');
    if (pSlash != NULL) {
        // X:\name works in X:\, not in X: (which would be the drive's current folder).
        if (pSlash == szFolder + 2 && szFolder[1] == L':')
            pSlash[1] = L'\0';
        else
            *pSlash = L'\0';
    }
    return g_ShellOps.pfnShellExecute(AfxGetMainWindow(), NULL, lpszPath, NULL, szFolder, SW_SHOWMAXIMIZED);
}

BOOL OpenFileInFolder(LPCWSTR lpszPath) {
    if (lpszPath == NULL || lstrlenW(lpszPath) >= MAX_PATH)
        return FALSE;
    HWND hOwner = AfxGetMainWindow();
    WCHAR szFolder[MAX_PATH];
    // The buffer is filled by a resolved shortcut; for anything else the path is cut at its last
    // backslash, and a bare name gives an empty folder.
    if (!ResolveShortcut(hOwner, lpszPath, NULL, 0, szFolder, MAX_PATH)) {
        lstrcpyW(szFolder, lpszPath);
        wchar_t* pSlash = wcsrchr(szFolder, L'\\');
        if (pSlash != NULL)
            *pSlash = L'\0';
        else
            szFolder[0] = L'\0';
    }
    HINSTANCE hResult = g_ShellOps.pfnShellExecute(hOwner, NULL, lpszPath, NULL, szFolder, SW_SHOWNORMAL);
    // ShellExecuteW reports success as a value above 32; lower ones are error codes.
    return reinterpret_cast<INT_PTR>(hResult) > 32;
}

void DeleteFileSilently(LPCWSTR lpszPath, BOOL bRecycle) {
    if (lpszPath == NULL || lpszPath[0] == L'\0' || lstrlenW(lpszPath) >= MAX_PATH)
        return;
    // The shell takes a list of names, each terminated, ended by an empty one.
    WCHAR szList[MAX_PATH + 2] = {};
    // The text has at most 259 characters, so at least three zeros remain of the 262: its
    // terminator and the empty name that ends the list.
    lstrcpyW(szList, lpszPath);
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = NULL;
    operation.wFunc = FO_DELETE;
    operation.pFrom = szList;
    operation.pTo = NULL;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    if (bRecycle)
        operation.fFlags |= FOF_ALLOWUNDO;
    g_ShellOps.pfnFileOperation(&operation);
}

BOOL ResolveShortcut(HWND hOwner, LPCWSTR lpszPath, LPWSTR lpszTarget, int nTargetSize, LPWSTR lpszFolder,
                     int nFolderSize) {
    if (lpszTarget != NULL && nTargetSize > 0)
        lpszTarget[0] = L'\0';
    if (lpszFolder != NULL && nFolderSize > 0)
        lpszFolder[0] = L'\0';
    if (lpszPath == NULL)
        return FALSE;

    SHFILEINFOW info = {};
    // The shell's link attribute decides, not the file extension, and other files return before
    // any COM object is created.
    if (!SHGetFileInfoW(lpszPath, 0, &info, sizeof(info), SHGFI_ATTRIBUTES) || !(info.dwAttributes & SFGAO_LINK))
        return FALSE;

    IShellLinkW* pLink = NULL;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&pLink))))
        return FALSE;
    IPersistFile* pFile = NULL;
    // Each step needs the one before it: Load works through the IPersistFile interface, and
    // Resolve works on the loaded link. hOwner is the parent of any dialog the shell shows while
    // looking for a moved target.
    BOOL bResolved = SUCCEEDED(pLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile))) &&
                     SUCCEEDED(pFile->Load(lpszPath, STGM_READ)) && SUCCEEDED(pLink->Resolve(hOwner, SLR_ANY_MATCH));
    if (bResolved) {
        if (lpszTarget != NULL && nTargetSize > 0)
            pLink->GetPath(lpszTarget, nTargetSize, NULL, 0);
        if (lpszFolder != NULL && nFolderSize > 0)
            pLink->GetWorkingDirectory(lpszFolder, nFolderSize);
    }
    // Reached on success and failure alike; pFile is still NULL when QueryInterface failed.
    if (pFile != NULL)
        pFile->Release();
    pLink->Release();
    return bResolved;
}

// "42px" gives 42, "abc" gives 0, and "99999999999" gives 2147483647, since long has 32 bits on
// Windows.
int StrToIntSafe(LPCWSTR lpszText) {
    if (lpszText == NULL || lpszText[0] == L'\0')
        return 0;
    // wcstol reads like _wtol (white space, sign, digits) and saturates out-of-range numbers.
    return static_cast<int>(wcstol(lpszText, NULL, 10));
}
