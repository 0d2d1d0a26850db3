// The merge and split pages' progress label: a text label that paints itself, in its parent's
// font, and repaints at once whenever its text is set, so that progress shows while the page's
// handler blocks the window thread. A long path loses characters from its middle (path ellipsis),
// keeping the file name at its end.
#pragma once

#include "framework/Wnd.h"

class CEllipsisStatic : public CWnd {
public:
    // nFormat: DrawTextEx flags used at every paint, with DT_PATH_ELLIPSIS or DT_END_ELLIPSIS.
    CEllipsisStatic(UINT nFormat, BOOL bPathEllipsis) : m_bPathEllipsis(bPathEllipsis), m_nFormat(nFormat) {}

    BOOL m_bPathEllipsis;
    UINT m_nFormat;

    // The flags a paint draws with.
    UINT DrawFlags() const { return m_nFormat | (m_bPathEllipsis ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS); }

protected:
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnPaint();

    DECLARE_MESSAGE_MAP()
};
