// Property sheets and pages over comctl32. A page is a child dialog whose PROPSHEETPAGE record
// (m_psp) the sheet copies into its page array (BuildPropPageArray) when its window is made; the
// sheet's PSN_ notifications become the page's virtuals (OnSetActive, OnKillActive, OnApply...).
// A modal sheet runs modeless inside the framework's modal loop, so PreTranslateMessage works.
#pragma once

#include "framework/Dialog.h"
#include "framework/TabCtrl.h"

#include <commctrl.h>
#include <prsht.h>
#include <vector>

// The sheet's Apply button.
#define ID_APPLY_NOW 0x3021

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    // nIDCaption 0: the tab shows the template's caption.
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    ~CPropertyPage() override;

    // The page's record; a page may add PSP_USEHICON and hIcon before the sheet is shown.
    PROPSHEETPAGEW m_psp;

    // Flags the page as changed (PSM_CHANGED), which enables the sheet's Apply button.
    void SetModified(BOOL bChanged = TRUE);

    virtual BOOL OnSetActive();
    // Exchange into the members; FALSE (a refused field) keeps the page.
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    // A page never ends a dialog: OK and Cancel are the sheet's.
    void OnOK() override {}
    void OnCancel() override {}

    // Prepares the page's entry of the sheet's page array before the sheet is made. The
    // framework's preparation gives the template the property sheet's font (8 pt "MS Shell Dlg").
    virtual void PreProcessPageTemplate(PROPSHEETPAGEW& psp, BOOL bWizard);

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The template that the entry names, in memory; *pnSize is 0 when the size is not known.
    static LPCDLGTEMPLATEW FindPageTemplate(const PROPSHEETPAGEW& psp, DWORD* pnSize);
    // Frees the template copy of an earlier preparation.
    void FreePageTemplateCopy();

    HGLOBAL m_hTemplateCopy = NULL;

private:
    CString m_strCaption;
    BOOL m_bFirstSetActive = TRUE;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    explicit CPropertySheet(LPCWSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    PROPSHEETHEADERW m_psh;

    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(const CPropertyPage* pPage) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }
    CTabCtrl* GetTabControl() const;
    void SetTitle(LPCWSTR lpszText);

    // IDOK or IDCANCEL as the sheet ended; -1 when it could not be made.
    virtual INT_PTR DoModal();
    // A modeless sheet; pParentWnd NULL makes it owned by the application's main window.
    BOOL Create(CWnd* pParentWnd = NULL);
    // After comctl32's own start-up of the sheet (the first page exists).
    virtual BOOL OnInitDialog();

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL ContinueModal() override;

protected:
    // Fills m_psh.ppsp and m_psh.nPages from the added pages, one record per page, each prepared
    // by its page's PreProcessPageTemplate.
    virtual void BuildPropPageArray();
    // Room for one record of nRecordSize bytes per added page, zeroed, owned by the sheet;
    // m_psh.ppsp and m_psh.nPages point at it.
    BYTE* AllocPageArray(UINT nRecordSize);

    LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);

    std::vector<CPropertyPage*> m_pages;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateSheet(HWND hOwner);

    std::vector<BYTE> m_pageArray;
    CString m_strCaption;
};
