// Point, size and rectangle values over the platform's POINT, SIZE and RECT.
#pragma once

#include <windows.h>

// Adds no data to POINT, so its address can go wherever the platform expects one.
class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    // A position packed into a message parameter (signed 16-bit halves).
    explicit CPoint(LPARAM lParam)
        : POINT{static_cast<short>(LOWORD(static_cast<DWORD>(lParam))),
                static_cast<short>(HIWORD(static_cast<DWORD>(lParam)))} {}
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
};

// The right and bottom edges lie outside the rectangle: CRect(10, 10, 30, 20) is 20 wide, and
// PtInRect accepts x = 29 but not 30.
class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& rc) : RECT(rc) {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    BOOL PtInRect(POINT pt) const { return ::PtInRect(this, pt); }
    void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
    // InflateRect moves both opposite edges, so negated amounts shrink each side: dx = 2 turns a
    // width of 20 into 16.
    void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
    void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }

    // Lets a rectangle go straight to platform calls; a const one converts only to LPCRECT.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};
