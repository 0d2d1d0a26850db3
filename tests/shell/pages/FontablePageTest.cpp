// The page base inside a real property sheet: each page keeps its own template's font, and
// reloading the settings keeps the paths.
#include "shell/pages/FontablePage.h"
#include "framework/DataExchange.h"
#include "tests/framework/ModalDriver.h"
#include "tests/framework/WindowProbes.h"
#include "tests/shell/ShellWindowTestIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the order in which the page base loads settings and exchanges data. LoadSettings changes
// the number and leaves the path alone, which lets a test tell a reloaded value from a kept one.
class CTestPage : public CFontablePage {
public:
    explicit CTestPage(UINT nIDTemplate = IDD_SHELLTEST_PAGE) : CFontablePage(nIDTemplate), m_nTemplate(nIDTemplate) {}
    void LoadSettings() override {
        m_calls.push_back("load");
        m_nNumber = 100;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        // The two fields belong to the default template; a page on the other template exchanges
        // and records nothing.
        if (m_nTemplate != IDD_SHELLTEST_PAGE)
            return;
        m_calls.push_back(pDX->m_bSaveAndValidate ? "in" : "out");
        DDX_Text(pDX, IDC_SHELLTEST_PATH, m_strPath);
        DDX_Text(pDX, IDC_SHELLTEST_NUMBER, m_nNumber);
    }

    UINT m_nTemplate;
    CString m_strPath;
    int m_nNumber = 0;
    std::vector<std::string> m_calls;
};

} // namespace

// The fonts are read while the sheet runs, because the controls exist only as long as its windows
// do.
TEST(FontablePageTest, EachPageKeepsItsTemplatesFontInsideTheSheet) {
    CTestPage merge;
    CTestPage other(IDD_SHELLTEST_OTHER_FONT_PAGE);
    CPropertySheet sheet(L"Varnolt");
    sheet.AddPage(&merge);
    sheet.AddPage(&other);
    LOGFONTW first = {}, second = {};
    WCHAR szTab[64] = L"";
    ModalDriver driver;
    driver.Then([&](HWND hSheet) {
        first = ControlFont(GetDlgItem(merge.m_hWnd, IDC_SHELLTEST_PATH));
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = szTab;
        item.cchTextMax = 64;
        if (CTabCtrl* pTab = sheet.GetTabControl()) // none: szTab stays empty, and fails below
            pTab->GetItem(0, &item);
        // A property sheet creates a page's window when the page is first shown, so other.m_hWnd
        // can be used only after this call.
        sheet.SetActivePage(1);
        second = ControlFont(GetDlgItem(other.m_hWnd, IDC_SHELLTEST_OTHER));
        // Posted, so that this step returns before the sheet begins to close.
        PostMessageW(hSheet, WM_COMMAND, IDCANCEL, 0);
    });
    sheet.DoModal();
    EXPECT_STREQ(L"宋体", first.lfFaceName);
    EXPECT_EQ(PixelHeight(9), first.lfHeight);
    EXPECT_STREQ(L"Tahoma", second.lfFaceName);
    EXPECT_EQ(PixelHeight(12), second.lfHeight);
    EXPECT_STREQ(L"文件合并", szTab) << "the tab shows the template's caption";
}

// Works on a copy of the page's entry, and no window is needed. The entry must point at the very
// bytes of the dialog resource, not at a changed copy.
TEST(FontablePageTest, PreparationPointsTheEntryAtTheStoredTemplate) {
    CTestPage page;
    PROPSHEETPAGEW entry = page.m_psp;
    page.PreProcessPageTemplate(entry, FALSE);
    EXPECT_NE(0u, entry.dwFlags & PSP_DLGINDIRECT);
    // Resource type 5 is RT_DIALOG.
    HRSRC hResource = FindResourceW(NULL, MAKEINTRESOURCEW(IDD_SHELLTEST_PAGE), MAKEINTRESOURCEW(5));
    EXPECT_EQ(LockResource(LoadResource(NULL, hResource)), static_cast<const void*>(entry.pResource));
    // A second preparation of the prepared entry keeps pointing at it.
    page.PreProcessPageTemplate(entry, FALSE);
    EXPECT_EQ(LockResource(LoadResource(NULL, hResource)), static_cast<const void*>(entry.pResource));
}

TEST(FontablePageTest, ReloadSettingsKeepsTypedValuesAndTakesTheDefaults) {
    CTestPage page;
    page.ReloadSettings();
    EXPECT_TRUE(page.m_calls.empty()) << "a page without a window loads nothing";

    CPropertySheet sheet(L"Varnolt");
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    SetDlgItemTextW(page.m_hWnd, IDC_SHELLTEST_PATH, L"D:\\扫描");
    SetDlgItemTextW(page.m_hWnd, IDC_SHELLTEST_NUMBER, L"7");
    page.m_calls.clear();
    page.ReloadSettings();
    // The order is what keeps the path: "in" takes the typed values into the members, "load"
    // replaces the number, and "out" shows both. So 7 becomes 100 and the path survives.
    EXPECT_EQ((std::vector<std::string>{"in", "load", "out"}), page.m_calls);
    WCHAR szText[64] = L"";
    GetDlgItemTextW(page.m_hWnd, IDC_SHELLTEST_PATH, szText, 64);
    EXPECT_STREQ(L"D:\\扫描", szText);
    GetDlgItemTextW(page.m_hWnd, IDC_SHELLTEST_NUMBER, szText, 64);
    EXPECT_STREQ(L"100", szText);

    // A refused field is reported and the reload still goes on.
    MessageBoxRecorder boxes;
    // An empty field is no integer, so the "in" step shows a message box. The load still runs, and
    // "out" fills the field with 100.
    SetDlgItemTextW(page.m_hWnd, IDC_SHELLTEST_NUMBER, L"");
    page.m_calls.clear();
    page.ReloadSettings();
    EXPECT_EQ((std::vector<std::string>{"in", "load", "out"}), page.m_calls);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_STREQ(L"请键入一个整数。", boxes.Boxes()[0].text);
    GetDlgItemTextW(page.m_hWnd, IDC_SHELLTEST_NUMBER, szText, 64);
    EXPECT_STREQ(L"100", szText);
    sheet.DestroyWindow();
}
