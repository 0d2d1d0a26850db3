/*
 * Points a property page at its own stored template and reloads its settings between two field
 * exchanges.
 */
#include "shell/pages/FontablePage.h"

IMPLEMENT_DYNAMIC(CFontablePage, CPropertyPage)

BEGIN_MESSAGE_MAP(CFontablePage, CPropertyPage)
END_MESSAGE_MAP()

void CFontablePage::PreProcessPageTemplate(PROPSHEETPAGEW& psp, BOOL) {
    DWORD nSize = 0;
    LPCDLGTEMPLATEW pTemplate = FindPageTemplate(psp, &nSize);
    if (pTemplate == NULL)
        return; // comctl32 reports the missing template when it makes the page
    // An earlier copy is freed unless it is the template just found.
    if (pTemplate != m_hTemplateCopy)
        FreePageTemplateCopy();
    psp.pResource = pTemplate;
    psp.dwFlags |= PSP_DLGINDIRECT;
}

void CFontablePage::ReloadSettings() {
    if (m_hWnd == NULL)
        return;
    // Without this, newly typed paths would be lost.
    UpdateData(TRUE);
    LoadSettings();
    UpdateData(FALSE);
}
