// Base of the main sheet's pages: a property page that keeps its own template's font, with the
// operations through which the sheet treats every page alike.
#pragma once

#include "framework/PropertySheet.h"

class CFontablePage : public CPropertyPage {
    DECLARE_DYNAMIC(CFontablePage)
public:
    // No caption resource: the tab shows the template's caption.
    explicit CFontablePage(UINT nIDTemplate) : CPropertyPage(nIDTemplate) {}

    // Points the entry at the page's template as stored, font and all.
    void PreProcessPageTemplate(PROPSHEETPAGEW& psp, BOOL bWizard) override;

    // Settings back to their defaults and stored values, paths kept; nothing before the page's
    // window exists (its start-up loads them then).
    virtual void ReloadSettings();
    virtual void LoadSettings() {}

protected:
    void DoDataExchange(CDataExchange*) override {}

    DECLARE_MESSAGE_MAP()
};
