#include "shell/jobs/PagePaths.h"

#include <shlwapi.h>

CString CanonicalPath(LPCWSTR lpszPath) {
    DWORD nSize = GetFullPathNameW(lpszPath, 0, NULL, NULL);
    if (nSize == 0)
        return CString();
    CString full;
    DWORD nLength = GetFullPathNameW(lpszPath, nSize, full.GetBuffer(static_cast<int>(nSize)), NULL);
    full.ReleaseBuffer(nLength < nSize ? static_cast<int>(nLength) : 0);
    // Each call looks up every part of the path in its folder, which is slow: the first call gets a
    // buffer that nearly always suffices, and a second is made only when it did not.
    CString longPath;
    DWORD nRoom = static_cast<DWORD>(full.GetLength()) + MAX_PATH;
    for (int nCall = 0; nCall < 2; nCall++) {
        const DWORD nLong = GetLongPathNameW(full, longPath.GetBuffer(static_cast<int>(nRoom)), nRoom);
        longPath.ReleaseBuffer(nLong < nRoom ? static_cast<int>(nLong) : 0);
        if (nLong < nRoom)
            break;
        nRoom = nLong; // the room the long form needs, its terminating zero included
    }
    if (!longPath.IsEmpty())
        full = longPath;
    while (full.GetLength() > 3 && full[full.GetLength() - 1] == L'\\')
        full = full.Left(full.GetLength() - 1);
    return full;
}

CString WithBackslash(LPCWSTR lpszFolder) {
    CString folder(lpszFolder);
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != L'\\')
        folder += L'\\';
    return folder;
}

CString WithoutExtension(LPCWSTR lpszPath) {
    CString path(lpszPath);
    LPCWSTR pExtension = PathFindExtensionW(path);
    return path.Left(static_cast<int>(pExtension - path.GetString()));
}

CString WithExtension(LPCWSTR lpszPath, LPCWSTR lpszExtension) {
    return WithoutExtension(lpszPath) + lpszExtension;
}

BOOL IsSamePath(LPCWSTR a, LPCWSTR b) {
    if (a == NULL || b == NULL || a[0] == L'\0' || b[0] == L'\0')
        return FALSE;
    CString first = CanonicalPath(a);
    CString second = CanonicalPath(b);
    return !first.IsEmpty() &&
           CompareStringOrdinal(first, first.GetLength(), second, second.GetLength(), TRUE) == CSTR_EQUAL;
}

CString FolderOfPath(LPCWSTR lpszPath) {
    CString path(lpszPath);
    int nSlash = path.ReverseFind(L'\\');
    if (nSlash < 0)
        return CString();
    // A root keeps its backslash: "X:" alone names the drive's current folder, not its root.
    const BOOL bRoot = nSlash == 0 || (nSlash == 2 && path[1] == L':');
    return path.Left(bRoot ? nSlash + 1 : nSlash);
}

CString NameOfPath(LPCWSTR lpszPath) {
    CString path(lpszPath);
    return path.Mid(path.ReverseFind(L'\\') + 1);
}
