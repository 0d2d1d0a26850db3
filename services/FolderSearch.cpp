/*
 * Walks one folder and passes each file with a listed extension to the virtual OnFile. Init builds
 * the extension list and must come before Search, which finds nothing with an empty list. The
 * derived classes reset their own state, run both steps, and override OnFile to count the matches
 * or copy their names.
 */
#include "services/FolderSearch.h"

#include <wchar.h>

#include <string>

IMPLEMENT_DYNCREATE(CSrchDir, CObject)

void CSrchDir::Init(LPCWSTR lpszPattern) {
    // Dropping the old entries lets one object serve several searches.
    m_arExt.RemoveAll();
    if (lpszPattern == NULL)
        return;
    // Pieces between spaces, semicolons and asterisks: "*.tif;*.tiff" gives ".tif" and ".tiff".
    const wchar_t* p = lpszPattern;
    while (*p != L'\0') {
        // For "*.tif;*.tiff" the first pass skips 1 character and takes 4, the second skips 2 and
        // takes 5. A separator at the end leaves an empty piece, which is not added.
        size_t nSkip = wcsspn(p, L" ;*");
        p += nSkip;
        size_t nPiece = wcscspn(p, L" ;*");
        if (nPiece > 0)
            m_arExt.Add(CString(p, static_cast<int>(nPiece)));
        p += nPiece;
    }
}

void CSrchDir::OnFile(LPCWSTR, const WIN32_FIND_DATAW&) {}

BOOL CSrchDir::MatchesExtension(LPCWSTR lpszName) const {
    // "a.tar.gz" is compared as ".gz", so list entries must include the dot.
    const wchar_t* pDot = wcsrchr(lpszName, L'.');
    if (pDot == NULL)
        return FALSE;
    for (INT_PTR i = 0; i < m_arExt.GetSize(); i++) {
        if (lstrcmpiW(pDot, m_arExt[i]) == 0)
            return TRUE;
    }
    return FALSE;
}

void CSrchDir::Search(LPCWSTR lpszFolder) {
    if (lpszFolder == NULL || lpszFolder[0] == L'\0')
        return;
    std::wstring folder(lpszFolder);
    if (folder.back() != L'\\')
        folder += L'\\';
    // Callers keep file paths in MAX_PATH buffers: a folder or file path that does not fit is
    // left out rather than cut to a different name.
    if (folder.size() >= MAX_PATH)
        return;

    WIN32_FIND_DATAW findData;
    // All names are requested and filtered below, because FindFirstFileW takes one pattern while
    // the list may hold several extensions.
    HANDLE hFind = FindFirstFileW((folder + L"*.*").c_str(), &findData);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        if (findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        if (!MatchesExtension(findData.cFileName))
            continue;
        std::wstring path = folder + findData.cFileName;
        if (path.size() < MAX_PATH)
            OnFile(path.c_str(), findData);
    } while (FindNextFileW(hFind, &findData));
    FindClose(hFind);
}

int CFileCounter::Count(LPCWSTR lpszFolder, LPCWSTR lpszPattern) {
    m_nCount = 0;
    Init(lpszPattern);
    Search(lpszFolder);
    return m_nCount;
}

void CFileCounter::OnFile(LPCWSTR, const WIN32_FIND_DATAW&) {
    m_nCount++;
}

void CFileCollector::Collect(LPCWSTR lpszFolder, LPCWSTR lpszPattern, CString* pNames, int nCount) {
    m_pNext = pNames;
    // Without an array there is no room, so OnFile never writes through the NULL pointer.
    m_nRoom = pNames != NULL ? nCount : 0;
    Init(lpszPattern);
    Search(lpszFolder);
}

void CFileCollector::OnFile(LPCWSTR, const WIN32_FIND_DATAW& findData) {
    // Matches beyond the room are ignored, which keeps the array from overrunning if the folder
    // has grown since it was sized.
    if (m_nRoom <= 0)
        return;
    *m_pNext++ = findData.cFileName;
    m_nRoom--;
}
