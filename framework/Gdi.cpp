/*
 * Ties GDI handles and device contexts to the lifetime of C++ objects. Attaching a new handle
 * deletes the previous one, Detach gives the handle up undeleted, and the window contexts release
 * in the destructor what the constructor acquired.
 */
#include "framework/Gdi.h"

#include "framework/Wnd.h"

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (hObject == NULL)
        return FALSE;
    DeleteObject();
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ hObject = m_hObject;
    m_hObject = NULL;
    return hObject;
}

BOOL CGdiObject::DeleteObject() {
    if (m_hObject == NULL)
        return FALSE;
    BOOL bDeleted = ::DeleteObject(m_hObject);
    m_hObject = NULL;
    return bDeleted;
}

BOOL CFont::CreatePointFont(int nPointSize, LPCWSTR lpszFaceName) {
    LOGFONTW lf = {};
    HDC hDC = ::GetDC(NULL);
    // At 96 dpi a size of 90 gives 90 * 96 / 720 = 12 pixels. The minus sign asks for character
    // height instead of cell height.
    lf.lfHeight = -MulDiv(nPointSize, ::GetDeviceCaps(hDC, LOGPIXELSY), 720);
    ::ReleaseDC(NULL, hDC);
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, lpszFaceName, LF_FACESIZE);
    return CreateFontIndirect(&lf);
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF color) {
    // Opaque output of an empty text paints just the background colour, so no brush is needed.
    COLORREF previous = ::SetBkColor(m_hDC, color);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, NULL, 0, NULL);
    ::SetBkColor(m_hDC, previous);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_ps(), m_hWnd(pWnd->GetSafeHwnd()) {
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd != NULL ? pWnd->GetSafeHwnd() : NULL) {
    m_hDC = ::GetDC(m_hWnd);
}

CClientDC::~CClientDC() {
    if (m_hDC != NULL)
        ::ReleaseDC(m_hWnd, m_hDC);
}
