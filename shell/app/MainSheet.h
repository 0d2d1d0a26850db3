// The program's main window: a property sheet with the merge, split and dump pages, pages hidden
// by the user's choice (applied at the next start), the standard buttons reworked into About,
// Restore defaults, Help and Display settings, a size fitted to the pages' own font, and files
// dropped on it handed to the active page.
#pragma once

#include "framework/Button.h"
#include "framework/PropertySheet.h"
#include "shell/controls/DisablingTabCtrl.h"
#include "shell/pages/FontablePage.h"

const int MAX_PAGE_SLOTS = 13;

class CMainSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CMainSheet)
public:
    CMainSheet(LPCWSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
    ~CMainSheet() override;

    // The page object of a slot (0 merge, 1 split, 2 dump), shown or not; NULL for an empty slot.
    CFontablePage* GetPageSlot(int nSlot) const;
    CDisablingTabCtrl& GetTabCtrl() { return m_tab; }

    // The section "HidePage" of the settings file: bit i set hides the page of slot i.
    DWORD ReadHiddenPages() const;
    void WriteHiddenPages(DWORD dwMask) const;

    BOOL OnInitDialog() override;
    void OnDestroy();
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    void OnDropFiles(HDROP hDropInfo);

    void OnAbout();
    void OnHelp();
    void OnRestoreDefaults();
    void OnDisplaySettings();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void BuildPropPageArray() override;

    void EnableControls();
    void FitToPageFont();
    void AdoptPageFont();
    SIZE GetPageSizeDelta();
    void ShrinkToPages(SIZE delta);
    void MoveButton(UINT nID, int dx, int dy);
    void SetupButtons();

    DECLARE_MESSAGE_MAP()

private:
    CString PageKey(int nSlot) const;

    CFontablePage* m_pPages[MAX_PAGE_SLOTS];
    CFont m_fontPage;
    CButton m_btnDisplaySettings;
    CDisablingTabCtrl m_tab;
};
