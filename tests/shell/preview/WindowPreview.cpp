// Shows the shell tests' page in a property sheet through the framework's application object,
// with a progress label and a path in it, until it is closed. With an argument it shows one of the
// pages' dialogs instead: "folder" (the folder dialog as the pages get it), "legacy" (the older
// folder dialog), "open" or "save" (the file dialog).
#include "framework/WinApp.h"
#include "shell/controls/EllipsisStatic.h"
#include "shell/controls/FileDropEdit.h"
#include "shell/dialogs/FolderBrowser.h"
#include "shell/pages/FontablePage.h"
#include "shell/dialogs/LegacyFolderBrowser.h"
#include "shell/dialogs/SingleFileSel.h"
#include "tests/shell/ShellWindowTestIds.h"

namespace {

class CPreviewPage : public CFontablePage {
public:
    CPreviewPage() : CFontablePage(IDD_SHELLTEST_PAGE), m_wndProgress(DT_VCENTER | DT_NOPREFIX, FALSE) {}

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
        CString mode = m_lpCmdLine != NULL ? m_lpCmdLine : L"";
        mode.Trim();
        if (mode == L"folder") {
            CFolderBrowser browser(L"选择存放 TIFF 文件的文件夹", L"请选择源文件夹：", L"C:\\windows", NULL, FALSE,
                                   NULL, TRUE);
            browser.DoModal();
        } else if (mode == L"legacy") {
            CLegacyFolderBrowser browser(L"选择存放 TIFF 文件的文件夹", L"请选择文件夹：", L"C:\\windows", NULL);
            browser.DoModal();
        } else if (mode == L"open" || mode == L"save") {
            CSingleFileSel dialog(mode == L"open", L".tif", NULL, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                                  L"TIFF Files(*.tif;*.tiff)|*.tif;*.tiff|All Files(*.*)|*.*||", NULL);
            dialog.m_ofn.lpstrTitle = L"选择文件";
            dialog.DoModal();
        } else {
            ShowSheet();
        }
        return FALSE;
    }

private:
    void ShowSheet() {
        CPropertySheet sheet(L"Varnolt");
        CPreviewPage page;
        sheet.AddPage(&page);
        m_pMainWnd = &sheet;
        sheet.DoModal();
        m_pMainWnd = NULL;
    }
};

CPreviewApp s_app;

} // namespace
