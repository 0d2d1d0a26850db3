// Shows the shell tests' page in a property sheet through the framework's application object,
// with a progress label and a path in it, until it is closed.
#include "framework/WinApp.h"
#include "shell/EllipsisStatic.h"
#include "shell/FileDropEdit.h"
#include "shell/FontablePage.h"
#include "tests/shell/ShellWindowTestIds.h"

namespace {

class CPreviewPage : public CFontablePage {
public:
    CPreviewPage() : CFontablePage(IDD_SHELLTEST_PAGE), m_wndProgress(DT_VCENTER | DT_NOPREFIX, FALSE) {}
    UINT GetTemplateId() const override { return IDD_SHELLTEST_PAGE; }

    BOOL OnInitDialog() override {
        CFontablePage::OnInitDialog();
        m_wndProgress.SubclassDlgItem(IDC_SHELLTEST_PROGRESS, this);
        m_wndProgress.m_bPathEllipsis = TRUE;
        SetDlgItemText(IDC_SHELLTEST_PATH, L"D:\\扫描的书\\第一卷");
        SetDlgItemText(IDC_SHELLTEST_NUMBER, L"100");
        SetDlgItemText(IDC_SHELLTEST_PROGRESS,
                       L"D:\\扫描的书\\第一卷\\上册\\很长很长的文件夹名字\\再来一层\\又一层文件夹\\还有一层文件夹\\"
                       L"再来一层\\第0001页.tif");
        return TRUE;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_SHELLTEST_PATH, m_editPath); }

private:
    CFileDropEdit m_editPath;
    CEllipsisStatic m_wndProgress;
};

class CPreviewApp : public CWinApp {
public:
    BOOL InitInstance() override {
        CPropertySheet sheet(L"Varnolt");
        CPreviewPage page;
        sheet.AddPage(&page);
        m_pMainWnd = &sheet;
        sheet.DoModal();
        m_pMainWnd = NULL;
        return FALSE;
    }
};

CPreviewApp s_app;

} // namespace
