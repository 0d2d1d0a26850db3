#include "services/SettingsFile.h"

#include "framework/File.h"
#include "framework/String.h"
#include "services/FileHelpers.h"

#include <shlwapi.h>
#include <stdlib.h>
#include <wchar.h>

namespace {

// The first up-to-two bytes of the file; FALSE when it cannot be opened or read.
BOOL ReadHead(LPCWSTR lpszPath, BYTE* pHead, UINT* pnHead) {
    CFile file;
    if (!file.Open(lpszPath, CFile::modeRead | CFile::shareDenyNone))
        return FALSE;
    try {
        *pnHead = file.Read(pHead, 2);
    } catch (CFileException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

// The file was emptied when it was opened and the new text did not get in: put the given bytes back
// (none for a file that was new). Throws nothing, since start-up must go on.
void PutBack(CFile& file, const BYTE* pBytes, UINT nSize) {
    bool bAtStart = false;
    try {
        file.SeekToBegin();
        bAtStart = true;
        file.Write(pBytes, nSize);
    } catch (CFileException* e) {
        e->Delete();
    }
    // Nothing of the new text may follow what got back in.
    if (bAtStart)
        SetEndOfFile(file.m_hFile);
    file.Abort();
}

void CloseQuietly(CFile& file) {
    try {
        file.Close();
    } catch (CFileException* e) {
        e->Delete();
    }
}

// Creates or empties the file and writes the BOM and the text. If the text cannot be written, the
// old bytes go back so that the settings survive (none: the file is left empty).
void WriteAsUtf16(LPCWSTR lpszPath, LPCWSTR lpszText, const BYTE* pOldBytes, UINT nOldSize) {
    CFile file;
    if (!file.Open(lpszPath, CFile::modeCreate | CFile::modeWrite))
        return;
    try {
        file.Write("\xFF\xFE", 2);
        file.Write(lpszText, static_cast<UINT>(wcslen(lpszText) * sizeof(WCHAR)));
    } catch (CFileException* e) {
        e->Delete();
        PutBack(file, pOldBytes, nOldSize);
        return;
    }
    CloseQuietly(file);
}

} // namespace

void CreateIniFile(LPCWSTR lpszIniPath, LPCWSTR lpszSection) {
    CString header = CString(L"[") + (lpszSection ? lpszSection : L"") + L"]\r\n";
    // An empty file rather than a cut header: the next start creates it again.
    WriteAsUtf16(lpszIniPath, header, NULL, 0);
}

void PrepareIniFile(LPCWSTR lpszIniPath, LPCWSTR lpszSection) {
    if (lpszIniPath == NULL || lpszIniPath[0] == L'\0')
        return;
    if (!PathFileExistsW(lpszIniPath)) {
        CreateIniFile(lpszIniPath, lpszSection);
        return;
    }
    BYTE head[2];
    UINT nHead = 0;
    if (!ReadHead(lpszIniPath, head, &nHead))
        return;
    if (nHead == 2 && head[0] == 0xFF && head[1] == 0xFE)
        return;

    BYTE* pBytes = NULL;
    UINT nSize = 0;
    if (!ReadWholeFile(lpszIniPath, &pBytes, &nSize)) {
        if (nHead == 0)
            CreateIniFile(lpszIniPath, lpszSection);
        return;
    }
    LPWSTR pText = nSize <= INT_MAX ? AnsiToWide(reinterpret_cast<LPCSTR>(pBytes), static_cast<int>(nSize)) : NULL;
    if (pText != NULL)
        WriteAsUtf16(lpszIniPath, pText, pBytes, nSize);
    free(pText);
    free(pBytes);
}

LPWSTR AnsiToWide(LPCSTR lpBytes, int nLength) {
    if (nLength <= 0)
        return NULL;
    return MultiByteToWideAlloc(CP_ACP, lpBytes, nLength);
}

LPWSTR MultiByteToWideAlloc(UINT nCodePage, LPCSTR lpBytes, int nLength) {
    if (lpBytes == NULL)
        return NULL;
    int nChars = MultiByteToWideChar(nCodePage, 0, lpBytes, nLength, NULL, 0);
    if (nChars <= 0)
        return NULL;
    // With -1 the input's own terminator is among the converted characters.
    size_t nRoom = nLength >= 0 ? static_cast<size_t>(nChars) + 1 : static_cast<size_t>(nChars);
    LPWSTR pText = static_cast<LPWSTR>(malloc(nRoom * sizeof(WCHAR)));
    if (pText == NULL)
        return NULL;
    int nConverted = MultiByteToWideChar(nCodePage, 0, lpBytes, nLength, pText, nChars);
    if (nConverted <= 0) {
        free(pText);
        return NULL;
    }
    if (nLength >= 0)
        pText[nConverted] = L'\0';
    return pText;
}
