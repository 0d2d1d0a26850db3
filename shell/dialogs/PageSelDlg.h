// "页面设置": the dialog behind the main sheet's "显示设置" button. One row with a check box per
// page of the sheet, ticked for a page that is shown; the caller hands in the hidden-page mask and
// reads the new one after IDOK.
#pragma once

#include "framework/Dialog.h"
#include "shell/controls/ReportListCtrl.h"

class CPageSelDlg : public CDialog {
public:
    explicit CPageSelDlg(CWnd* pParent = NULL);
    ~CPageSelDlg() override = default;

    DWORD m_dwHiddenMask; // bit i set: the page of slot i is hidden
    CReportListCtrl m_listPages;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSelectAll() { m_listPages.CheckAll(); }
    void OnSelectNone() { m_listPages.UncheckAll(); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
