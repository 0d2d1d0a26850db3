// Device contexts and GDI objects. A CGdiObject owns its handle unless it was attached as borrowed.
#pragma once

#include "framework/Types.h"

class CWnd;

class CGdiObject {
public:
    CGdiObject() = default;
    ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = NULL;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ hObject);
    HGDIOBJ Detach();
    BOOL DeleteObject();
};

class CFont : public CGdiObject {
public:
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    BOOL CreateFontIndirect(const LOGFONTW* pLogFont) { return Attach(::CreateFontIndirectW(pLogFont)); }
    // Height in tenths of a point for the screen, as dialog templates give it.
    BOOL CreatePointFont(int nPointSize, LPCWSTR lpszFaceName);
    int GetLogFont(LOGFONTW* pLogFont) const { return ::GetObjectW(m_hObject, sizeof(LOGFONTW), pLogFont); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { Attach(::CreateSolidBrush(color)); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CDC {
public:
    CDC() = default;
    // Borrows a device context that someone else releases.
    explicit CDC(HDC hDC) : m_hDC(hDC) {}
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = NULL;
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }

    HGDIOBJ SelectObject(HGDIOBJ hObject) { return ::SelectObject(m_hDC, hObject); }
    HFONT SelectObject(CFont* pFont) { return static_cast<HFONT>(::SelectObject(m_hDC, pFont->m_hObject)); }
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    int SetBkMode(int nMode) { return ::SetBkMode(m_hDC, nMode); }
    void FillSolidRect(LPCRECT lpRect, COLORREF color);
    void FillRect(LPCRECT lpRect, HBRUSH hBrush) { ::FillRect(m_hDC, lpRect, hBrush); }
    int DrawText(LPCWSTR lpszText, int nCount, LPRECT lpRect, UINT nFormat) {
        return ::DrawTextW(m_hDC, lpszText, nCount, lpRect, nFormat);
    }
    int DrawTextEx(LPWSTR lpszText, int nCount, LPRECT lpRect, UINT nFormat, LPDRAWTEXTPARAMS lpParams = NULL) {
        return ::DrawTextExW(m_hDC, lpszText, nCount, lpRect, nFormat, lpParams);
    }
    BOOL TextOut(int x, int y, LPCWSTR lpszText, int nCount) { return ::TextOutW(m_hDC, x, y, lpszText, nCount); }
};

// The context of one WM_PAINT: BeginPaint in the constructor, EndPaint in the destructor.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};

// A window's client-area context, released in the destructor.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

private:
    HWND m_hWnd;
};
