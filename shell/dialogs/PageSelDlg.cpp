#include "shell/dialogs/PageSelDlg.h"

#include "framework/DataExchange.h"
#include "framework/MessageBox.h"
#include "res/resource.h"
#include "shell/app/MainSheet.h"
#include "shell/app/TemplateWindow.h"

BEGIN_MESSAGE_MAP(CPageSelDlg, CDialog)
ON_BN_CLICKED(IDC_SELECT_ALL, OnSelectAll)
ON_BN_CLICKED(IDC_SELECT_NONE, OnSelectNone)
END_MESSAGE_MAP()

CPageSelDlg::CPageSelDlg(CWnd* pParent) : CDialog(IDD_PAGE_SELECT, pParent), m_dwHiddenMask(0) {}

void CPageSelDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PAGE_LIST, m_listPages);
}

BOOL CPageSelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_listPages.SetColumns(L"显示页面, 335");
    m_listPages.SetGridLines(TRUE);
    m_listPages.SetCheckBoxes(TRUE);
    // The dialog runs over the main sheet, which owns the pages.
    CWnd* pParent = GetParent();
    CMainSheet* pSheet =
        pParent != NULL && pParent->IsKindOf(RUNTIME_CLASS(CMainSheet)) ? static_cast<CMainSheet*>(pParent) : NULL;
    for (int i = 0; pSheet != NULL && i < MAX_PAGE_SLOTS; ++i) {
        CFontablePage* pPage = pSheet->GetPageSlot(i);
        if (pPage == NULL)
            continue;
        CTemplateWindow page(pPage->GetTemplateID(), this);
        int nRow = m_listPages.InsertRow(m_listPages.GetItemCount(), page.GetCaption());
        if (!(m_dwHiddenMask & (1u << i)))
            m_listPages.SetCheck(nRow, TRUE);
    }
    return TRUE;
}

void CPageSelDlg::OnOK() {
    m_dwHiddenMask = 0;
    BOOL bAnyTicked = FALSE;
    int nRows = m_listPages.GetItemCount();
    for (int i = 0; i < nRows; ++i) {
        if (m_listPages.GetCheck(i))
            bAnyTicked = TRUE;
        else
            m_dwHiddenMask |= 1u << i;
    }
    if (!bAnyTicked) {
        AfxMessageBox(L"抱歉，一个不选是不行的，总得选点什么。", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CDialog::OnOK();
}

void CPageSelDlg::OnCancel() {
    CDialog::OnCancel();
}
