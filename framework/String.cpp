/*
 * Implements the string's conversions, searches and edits on a std::wstring. Mid, Left and Right
 * clamp positions and counts instead of failing, and searches answer -1 when nothing is found.
 */
#include "framework/String.h"

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>

CString::CString(LPCSTR psz) {
    if (psz == NULL || *psz == '\0')
        return;
    // The count includes the terminator: plain "abc" gives 4, the buffer is filled with 4 and then
    // cut to 3. A count of 0 means the conversion failed.
    int nChars = MultiByteToWideChar(CP_ACP, 0, psz, -1, NULL, 0);
    if (nChars <= 1)
        return;
    m_str.resize(nChars);
    MultiByteToWideChar(CP_ACP, 0, psz, -1, &m_str[0], nChars);
    m_str.resize(nChars - 1);
}

int CString::Compare(LPCWSTR psz) const {
    // NULL compares as an empty string.
    return wcscmp(m_str.c_str(), psz ? psz : L"");
}

int CString::CompareNoCase(LPCWSTR psz) const {
    return _wcsicmp(m_str.c_str(), psz ? psz : L"");
}

CString CString::Mid(int nFirst) const {
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const {
    int nLength = GetLength();
    // The start is clamped first so that the limit for the count cannot be negative. Mid(3, 10) on
    // "hello" becomes start 3, count 2, giving "lo".
    nFirst = std::clamp(nFirst, 0, nLength);
    nCount = std::clamp(nCount, 0, nLength - nFirst);
    return CString(m_str.c_str() + nFirst, nCount);
}

CString CString::Left(int nCount) const {
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const {
    nCount = std::clamp(nCount, 0, GetLength());
    return Mid(GetLength() - nCount, nCount);
}

int CString::Find(wchar_t ch, int nStart) const {
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    size_t nPos = m_str.find(ch, nStart);
    return nPos == std::wstring::npos ? -1 : static_cast<int>(nPos);
}

int CString::Find(LPCWSTR pszSub, int nStart) const {
    // Unlike the character search, a start equal to the length is allowed, since an empty pszSub
    // matches there.
    if (pszSub == NULL || nStart < 0 || nStart > GetLength())
        return -1;
    size_t nPos = m_str.find(pszSub, nStart);
    return nPos == std::wstring::npos ? -1 : static_cast<int>(nPos);
}

int CString::ReverseFind(wchar_t ch) const {
    size_t nPos = m_str.rfind(ch);
    return nPos == std::wstring::npos ? -1 : static_cast<int>(nPos);
}

CString& CString::MakeLower() {
    if (!m_str.empty())
        CharLowerBuffW(&m_str[0], static_cast<DWORD>(m_str.size()));
    return *this;
}

CString& CString::MakeUpper() {
    if (!m_str.empty())
        CharUpperBuffW(&m_str[0], static_cast<DWORD>(m_str.size()));
    return *this;
}

CString& CString::TrimLeft() {
    size_t nFirst = 0;
    while (nFirst < m_str.size() && iswspace(m_str[nFirst]))
        nFirst++;
    m_str.erase(0, nFirst);
    return *this;
}

CString& CString::TrimRight() {
    size_t nEnd = m_str.size();
    while (nEnd > 0 && iswspace(m_str[nEnd - 1]))
        nEnd--;
    m_str.erase(nEnd);
    return *this;
}

void CString::Format(LPCWSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

// _vsnwprintf is the runtime's own, with %s taking a wide string as Windows code expects; the
// C99 vswprintf of the MinGW stdio would take %s as a narrow string.
void CString::FormatV(LPCWSTR pszFormat, va_list args) {
    va_list argsForLength;
    // Measuring uses up an argument list, so it gets a copy and args stays fresh for the real
    // formatting.
    va_copy(argsForLength, args);
    int nLength = _vscwprintf(pszFormat, argsForLength);
    va_end(argsForLength);
    // A formatting error and an empty result both leave the string empty.
    if (nLength <= 0) {
        m_str.clear();
        return;
    }
    // One extra place holds the terminator: "%d" with 42 measures 2, uses 3 and is cut back to 2.
    std::wstring text(nLength + 1, L'\0');
    _vsnwprintf(&text[0], text.size(), pszFormat, args);
    text.resize(nLength);
    // The old text stays until the new one is complete, so an argument may point into this same
    // string.
    m_str.swap(text);
}

LPWSTR CString::GetBuffer(int nMinBufLength) {
    // Grows but never shrinks. The added characters are NUL, and the pointer holds only until the
    // string is next changed.
    if (nMinBufLength > GetLength())
        m_str.resize(nMinBufLength);
    return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength) {
    if (nNewLength < 0)
        nNewLength = static_cast<int>(wcsnlen(m_str.c_str(), m_str.size()));
    // Cannot lengthen the string: 10 on a string of 4 leaves 4.
    m_str.resize(std::min<size_t>(nNewLength, m_str.size()));
}

BOOL CString::LoadString(UINT nID) {
    // With a length of 0, LoadStringW hands back a read-only pointer to the resource text.
    LPCWSTR pText = NULL;
    int nLength = ::LoadStringW(GetModuleHandleW(NULL), nID, reinterpret_cast<LPWSTR>(&pText), 0);
    if (nLength <= 0 || pText == NULL)
        return FALSE;
    // Resource strings have no terminator, so the length must be passed along.
    m_str.assign(pText, nLength);
    return TRUE;
}
