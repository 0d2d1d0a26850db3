#include "shell/controls/EllipsisStatic.h"

BEGIN_MESSAGE_MAP(CEllipsisStatic, CWnd)
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

LRESULT CEllipsisStatic::OnSetText(WPARAM, LPARAM) {
    Default();
    // The page's handler keeps the thread busy, so no WM_PAINT would come until it returns.
    InvalidateRect(NULL, TRUE);
    UpdateWindow();
    return TRUE;
}

BOOL CEllipsisStatic::OnEraseBkgnd(CDC* pDC) {
    CRect rect;
    GetClientRect(&rect);
    pDC->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

void CEllipsisStatic::OnPaint() {
    CPaintDC dc(this);
    HWND hParent = ::GetParent(m_hWnd);
    HFONT hFont = hParent != NULL ? reinterpret_cast<HFONT>(::SendMessageW(hParent, WM_GETFONT, 0, 0)) : NULL;
    HGDIOBJ hOldFont = hFont != NULL ? dc.SelectObject(hFont) : NULL;
    CString text;
    GetWindowText(text);
    CRect rect;
    GetClientRect(&rect);
    dc.DrawTextEx(text.GetBuffer(text.GetLength()), text.GetLength(), &rect, DrawFlags());
    text.ReleaseBuffer(text.GetLength());
    if (hOldFont != NULL)
        dc.SelectObject(hOldFont);
}
