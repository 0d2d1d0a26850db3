// Shows the main sheet with example paths in the three pages and a progress
// text, until it is closed. The command line names the page shown first: 0, 1
// or 2.
//   scripts/screenshot.sh merge.png build/tests/PagesPreview.exe 0
#include "framework/WinApp.h"
#include "res/resource.h"
#include "services/FileHelpers.h"
#include "shell/pages/DlgDump.h"
#include "shell/pages/DlgMergeFile.h"
#include "shell/pages/DlgSplit.h"
#include "shell/app/MainSheet.h"

namespace {

const wchar_t kBook[] = L"D:\\扫描的书\\第一卷";
const wchar_t kProgress[] = L"D:"
                            L"\\扫描的书\\第一卷\\上册\\很长很长的文件夹名字\\"
                            L"再来一层\\又一层文件夹\\第0001页.tif";

CMainSheet* s_pSheet = NULL;
int s_nPage = 0;

// Once the sheet shows: the chosen page in front, with a progress text as
// during an action.
void CALLBACK ShowProgress(HWND, UINT, UINT_PTR nId, DWORD) {
    if (s_pSheet == NULL || s_pSheet->m_hWnd == NULL)
        return;
    KillTimer(NULL, nId);
    s_pSheet->SetActivePage(s_nPage);
    CPropertyPage* pPage = s_pSheet->GetActivePage();
    if (pPage == NULL || pPage->m_hWnd == NULL)
        return;
    const LPCWSTR progress[] = {kProgress, L"正在拆分...", L"正在导出..."};
    pPage->SetDlgItemText(IDC_PROGRESS, progress[s_pSheet->GetActiveIndex() % 3]);
    pPage->SetDlgItemText(IDC_SPLIT_COUNTER, L"12/345");
}

class CPreviewApp : public CWinApp {
public:
    BOOL InitInstance() override {
        s_nPage = StrToIntSafe(m_lpCmdLine);
        CMainSheet sheet(L"Varnolt", NULL, s_nPage);
        static_cast<CDlgMergeFile*>(sheet.GetPageSlot(0))->m_job.UseSourceFolder(kBook);
        static_cast<CDlgSplit*>(sheet.GetPageSlot(1))->m_job.UseSourceFile(CString(kBook) + L".tif");
        static_cast<CDlgDump*>(sheet.GetPageSlot(2))->m_job.UseSourceFile(CString(kBook) + L".tif");
        s_pSheet = &sheet;
        SetTimer(NULL, 0, 100, &ShowProgress);
        m_pMainWnd = &sheet;
        sheet.DoModal();
        m_pMainWnd = NULL;
        s_pSheet = NULL;
        return FALSE;
    }
};

CPreviewApp s_app;

} // namespace
