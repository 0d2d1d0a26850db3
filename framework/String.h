// UTF-16 string with the familiar CString interface.
#pragma once

#include <windows.h>

#include <string>

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) = default;
    CString(LPCWSTR psz) : m_str(psz ? psz : L"") {}
    CString(LPCWSTR pch, int nLength) : m_str(pch ? pch : L"", pch && nLength > 0 ? nLength : 0) {}
    CString(wchar_t ch, int nRepeat = 1) : m_str(nRepeat > 0 ? nRepeat : 0, ch) {}
    // Text in the ANSI code page.
    CString(LPCSTR psz);

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) = default;
    CString& operator=(LPCWSTR psz) {
        m_str = psz ? psz : L"";
        return *this;
    }
    CString& operator=(LPCSTR psz) { return *this = CString(psz); }
    CString& operator=(wchar_t ch) {
        m_str.assign(1, ch);
        return *this;
    }

    operator LPCWSTR() const { return m_str.c_str(); }
    LPCWSTR GetString() const { return m_str.c_str(); }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    wchar_t GetAt(int nIndex) const { return m_str[nIndex]; }
    wchar_t operator[](int nIndex) const { return m_str[nIndex]; }
    void SetAt(int nIndex, wchar_t ch) { m_str[nIndex] = ch; }

    CString& operator+=(const CString& s) {
        m_str += s.m_str;
        return *this;
    }
    CString& operator+=(LPCWSTR psz) {
        if (psz)
            m_str += psz;
        return *this;
    }
    CString& operator+=(wchar_t ch) {
        m_str += ch;
        return *this;
    }

    // Ordinal comparison of the code units, like wcscmp: <0, 0 or >0.
    int Compare(LPCWSTR psz) const;
    int CompareNoCase(LPCWSTR psz) const;

    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;

    // Index of the first match at or after nStart, -1 when there is none.
    int Find(wchar_t ch, int nStart = 0) const;
    int Find(LPCWSTR pszSub, int nStart = 0) const;
    int ReverseFind(wchar_t ch) const;

    CString& MakeLower();
    CString& MakeUpper();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim() { return TrimRight().TrimLeft(); }

    // printf-style formatting with the Windows wide conventions (%s takes a wide string).
    void Format(LPCWSTR pszFormat, ...);
    void FormatV(LPCWSTR pszFormat, va_list args);

    // Room for at least nMinBufLength characters plus a terminator; ReleaseBuffer(-1) takes the
    // length up to the first NUL.
    LPWSTR GetBuffer(int nMinBufLength);
    void ReleaseBuffer(int nNewLength = -1);

    // A string from this module's string table; FALSE (and the string unchanged) when there is none.
    BOOL LoadString(UINT nID);

private:
    std::wstring m_str;
};

inline CString operator+(const CString& a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(const CString& a, LPCWSTR b) {
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(LPCWSTR a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(const CString& a, wchar_t b) {
    CString r(a);
    r += b;
    return r;
}
inline CString operator+(wchar_t a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

inline bool operator==(const CString& a, const CString& b) {
    return a.Compare(b) == 0;
}
inline bool operator==(const CString& a, LPCWSTR b) {
    return a.Compare(b) == 0;
}
inline bool operator==(LPCWSTR a, const CString& b) {
    return b.Compare(a) == 0;
}
inline bool operator!=(const CString& a, const CString& b) {
    return a.Compare(b) != 0;
}
inline bool operator!=(const CString& a, LPCWSTR b) {
    return a.Compare(b) != 0;
}
inline bool operator!=(LPCWSTR a, const CString& b) {
    return b.Compare(a) != 0;
}
inline bool operator<(const CString& a, const CString& b) {
    return a.Compare(b) < 0;
}
