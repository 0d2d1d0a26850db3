// Shows the merge, split and dump pages in a property sheet, with example paths and a progress
// text, until it is closed. The command line names the page shown first: 0, 1 or 2.
//   scripts/screenshot.sh merge.png build/tests/PagesPreview.exe 0
#include "framework/WinApp.h"
#include "res/resource.h"
#include "services/FileHelpers.h"
#include "shell/DlgDump.h"
#include "shell/DlgMergeFile.h"
#include "shell/DlgSplit.h"

namespace {

const wchar_t kProgress[] = L"D:\\扫描的书\\第一卷\\上册\\很长很长的文件夹名字\\再来一层\\又一层文件夹\\第0001页.tif";

class CMergePreview : public CDlgMergeFile {
public:
    BOOL OnInitDialog() override {
        UseSourceFolder(L"D:\\扫描的书\\第一卷");
        CDlgMergeFile::OnInitDialog();
        SetDlgItemText(IDC_PROGRESS, kProgress);
        return TRUE;
    }
};

class CSplitPreview : public CDlgSplit {
public:
    BOOL OnInitDialog() override {
        UseSourceFile(L"D:\\扫描的书\\第一卷.tif");
        CDlgSplit::OnInitDialog();
        SetDlgItemText(IDC_PROGRESS, L"正在拆分...");
        SetDlgItemText(IDC_SPLIT_COUNTER, L"12/345");
        return TRUE;
    }
};

class CDumpPreview : public CDlgDump {
public:
    BOOL OnInitDialog() override {
        UseSourceFile(L"D:\\扫描的书\\第一卷.tif");
        CDlgDump::OnInitDialog();
        SetDlgItemText(IDC_PROGRESS, L"正在导出...");
        return TRUE;
    }
};

class CPreviewApp : public CWinApp {
public:
    BOOL InitInstance() override {
        CPropertySheet sheet(L"Varnolt", NULL, StrToIntSafe(m_lpCmdLine));
        CMergePreview merge;
        CSplitPreview split;
        CDumpPreview dump;
        sheet.AddPage(&merge);
        sheet.AddPage(&split);
        sheet.AddPage(&dump);
        m_pMainWnd = &sheet;
        sheet.DoModal();
        m_pMainWnd = NULL;
        return FALSE;
    }
};

CPreviewApp s_app;

} // namespace
