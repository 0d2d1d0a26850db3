// A hidden window made from one of the program's dialog templates, to learn what the template
// gives its windows (the caption that a page's tab shows, the font of the page's controls).
#pragma once

#include "framework/Dialog.h"

class CTemplateWindow {
public:
    // pParent: the window under which a child template (a page's) is made; it is never shown.
    CTemplateWindow(UINT nIDTemplate, CWnd* pParent) { m_dialog.Create(nIDTemplate, pParent); }
    ~CTemplateWindow() {
        if (m_dialog.m_hWnd != NULL)
            m_dialog.DestroyWindow();
    }
    CTemplateWindow(const CTemplateWindow&) = delete;
    CTemplateWindow& operator=(const CTemplateWindow&) = delete;

    BOOL Exists() const { return m_dialog.m_hWnd != NULL; }
    CString GetCaption() const;
    // FALSE when the window could not be made or has no font.
    BOOL GetLogFont(LOGFONTW* pLogFont) const;

private:
    CDialog m_dialog;
};
