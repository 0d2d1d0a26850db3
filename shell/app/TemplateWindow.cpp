#include "shell/app/TemplateWindow.h"

CString CTemplateWindow::GetCaption() const {
    CString caption;
    if (Exists())
        m_dialog.GetWindowText(caption);
    return caption;
}

BOOL CTemplateWindow::GetLogFont(LOGFONTW* pLogFont) const {
    HFONT hFont = Exists() ? m_dialog.GetFont() : NULL;
    return hFont != NULL && ::GetObjectW(hFont, sizeof(LOGFONTW), pLogFont) == sizeof(LOGFONTW);
}
