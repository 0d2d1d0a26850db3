// Property sheets on comctl32, driven from inside their modal loop: the active page, refusing a
// page change while a field is refused, the pages' font, the page array hook, the has-help flags.
#include "framework/PropertySheet.h"
#include "framework/DataExchange.h"
#include "framework/DialogTemplate.h"
#include "framework/WinApp.h"
#include "tests/framework/ModalDriver.h"
#include "tests/framework/WindowProbes.h"
#include "tests/framework/WindowTestIds.h"

#include <gtest/gtest.h>

namespace {

class CPageOne : public CPropertyPage {
public:
    CPageOne() : CPropertyPage(IDD_TEST_PAGE_ONE) {}
    // Start value of the field; it is replaced when the page's fields are taken over.
    int m_nNumber = 3;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_TEST_PAGE_NUMBER, m_nNumber); }
};

class CPageTwo : public CPropertyPage {
public:
    CPageTwo() : CPropertyPage(IDD_TEST_PAGE_TWO) {}
    CString m_strText = L"二";
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_TEST_PAGE_TEXT, m_strText); }
};

// Holds its pages as members, so they live as long as the sheet that keeps their addresses. The
// constructor's body runs after both are built.
class CTestSheet : public CPropertySheet {
public:
    CTestSheet() : CPropertySheet(L"测试表") {
        AddPage(&m_one);
        AddPage(&m_two);
    }
    CPageOne m_one;
    CPageTwo m_two;
    BOOL m_bPageAtInit = FALSE;

    BOOL OnInitDialog() override {
        // The base call comes first, as the flag is to show what holds after it: the first page
        // has its window and is the active one.
        BOOL bResult = CPropertySheet::OnInitDialog();
        m_bPageAtInit = m_one.m_hWnd != NULL && GetActivePage() == &m_one;
        return bResult;
    }
};

// A sheet whose page array holds the smallest records comctl32 takes, each prepared by the page.
class CSmallRecordSheet : public CTestSheet {
public:
    int m_nPrepared = 0;

protected:
    void BuildPropPageArray() override {
        const UINT nSize = PROPSHEETPAGEW_V1_SIZE;
        BYTE* pArray = AllocPageArray(nSize);
        for (size_t i = 0; i < m_pages.size(); ++i) {
            // Records lie nSize bytes apart, which can be less than sizeof(PROPSHEETPAGEW). The
            // address is therefore counted in bytes: record 1 starts at pArray + nSize.
            PROPSHEETPAGEW* pRecord = reinterpret_cast<PROPSHEETPAGEW*>(pArray + i * nSize);
            memcpy(pRecord, &m_pages[i]->m_psp, nSize);
            // The copy brings along the size stored in the page's own record. comctl32 steps
            // through the array by dwSize, so a larger value would make it miss the start of the
            // next record.
            pRecord->dwSize = nSize;
            m_pages[i]->PreProcessPageTemplate(*pRecord, FALSE);
            ++m_nPrepared;
        }
    }
};

// Adds nothing to CWinApp but an entry for ID_HELP. That entry is what makes HasHelpCommand answer
// TRUE.
class CHelpApp : public CWinApp {
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHelpApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

HWND CurrentPage(HWND hSheet) {
    // Asks comctl32 itself, so the result can be held against what the sheet object reports.
    return reinterpret_cast<HWND>(SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

} // namespace

TEST(PropertySheetTest, APageWithARefusedFieldCannotBeLeft) {
    CTestSheet sheet;
    MessageBoxRecorder boxes;
    int nIndexAtStart = -1, nIndexAfterRefusal = -1, nIndexAfterFix = -1, nTabs = 0;
    BOOL bRefusedPageKept = FALSE;
    CPropertyPage* pActiveAtStart = NULL;
    ModalDriver driver;
    driver.Then([&](HWND hSheet) {
        nIndexAtStart = sheet.GetActiveIndex();
        pActiveAtStart = sheet.GetActivePage();
        CTabCtrl* pTab = sheet.GetTabControl(); // none: nTabs stays 0, and fails below
        if (pTab != NULL)
            nTabs = pTab->GetItemCount();
        SetDlgItemTextW(sheet.m_one.m_hWnd, IDC_TEST_PAGE_NUMBER, L"三");
        SendMessageW(hSheet, PSM_SETCURSEL, 1, 0);
        nIndexAfterRefusal = sheet.GetActiveIndex();
        bRefusedPageKept = CurrentPage(hSheet) == sheet.m_one.m_hWnd;
        SetDlgItemTextW(sheet.m_one.m_hWnd, IDC_TEST_PAGE_NUMBER, L"5");
        SendMessageW(hSheet, PSM_SETCURSEL, 1, 0);
        nIndexAfterFix = sheet.GetActiveIndex();
        SendMessageW(hSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, sheet.DoModal());
    EXPECT_EQ(1, driver.Done());
    EXPECT_TRUE(sheet.m_bPageAtInit) << "the sheet's OnInitDialog follows comctl32's start-up";
    EXPECT_EQ(0, nIndexAtStart);
    EXPECT_EQ(&sheet.m_one, pActiveAtStart);
    EXPECT_EQ(2, nTabs);
    EXPECT_EQ(0, nIndexAfterRefusal);
    EXPECT_TRUE(bRefusedPageKept);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_STREQ(L"请键入一个整数。", boxes.Boxes()[0].text);
    EXPECT_EQ(1, nIndexAfterFix);
    EXPECT_EQ(5, sheet.m_one.m_nNumber);
    EXPECT_EQ(nullptr, sheet.m_hWnd);
    EXPECT_EQ(nullptr, sheet.m_one.m_hWnd);
}

TEST(PropertySheetTest, TheFrameworksPagesTakeTheSheetsFont) {
    CTestSheet sheet;
    // A modeless sheet needs no driver: its windows can be read directly, until DestroyWindow ends
    // them.
    ASSERT_TRUE(sheet.Create());
    LOGFONTW lf = ControlFont(GetDlgItem(sheet.m_one.m_hWnd, IDC_TEST_PAGE_NUMBER));
    EXPECT_STREQ(L"MS Shell Dlg", lf.lfFaceName);
    // The page's template asks for another face at 9 points, so 8 points here come from the sheet.
    // At 96 dots per inch the height is -MulDiv(8, 96, 72) = -11.
    EXPECT_EQ(PixelHeight(8), lf.lfHeight);
    WCHAR szCaption[64] = L"";
    GetWindowTextW(sheet.m_hWnd, szCaption, 64);
    EXPECT_NE(nullptr, wcsstr(szCaption, L"测试表"));
    sheet.DestroyWindow();
}

TEST(PropertySheetTest, ADerivedPageArrayIsWhatTheSheetIsBuiltFrom) {
    CSmallRecordSheet sheet;
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(2, sheet.m_nPrepared);
    EXPECT_EQ(2u, sheet.m_psh.nPages);
    CTabCtrl* pTab = sheet.GetTabControl();
    ASSERT_NE(pTab, nullptr);
    EXPECT_EQ(2, pTab->GetItemCount());
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_EQ(&sheet.m_two, sheet.GetActivePage());
    WCHAR szText[32] = L"";
    GetDlgItemTextW(sheet.m_two.m_hWnd, IDC_TEST_PAGE_TEXT, szText, 32);
    EXPECT_STREQ(L"二", szText);
    sheet.DestroyWindow();
}

TEST(PropertySheetTest, SetModifiedEnablesApply) {
    CTestSheet sheet;
    ASSERT_TRUE(sheet.Create());
    HWND hApply = GetDlgItem(sheet.m_hWnd, ID_APPLY_NOW);
    ASSERT_NE(nullptr, hApply);
    EXPECT_FALSE(IsWindowEnabled(hApply));
    sheet.m_one.SetModified(TRUE);
    EXPECT_TRUE(IsWindowEnabled(hApply));
    sheet.DestroyWindow();
}

TEST(PropertySheetTest, TheHelpButtonComesWithAnApplicationThatAnswersHelp) {
    {
        // The flags are read without any window, as they are settled during construction. This
        // sheet is built before an application object exists, the second one after it.
        CTestSheet plain;
        EXPECT_EQ(0u, plain.m_psh.dwFlags & PSH_HASHELP);
        EXPECT_EQ(0u, plain.m_one.m_psp.dwFlags & PSP_HASHELP);
    }
    CHelpApp app;
    EXPECT_TRUE(app.HasHelpCommand());
    CTestSheet sheet;
    EXPECT_NE(0u, sheet.m_psh.dwFlags & PSH_HASHELP);
    EXPECT_NE(0u, sheet.m_one.m_psp.dwFlags & PSP_HASHELP);
    ASSERT_TRUE(sheet.Create());
    HWND hHelp = GetDlgItem(sheet.m_hWnd, IDHELP);
    ASSERT_NE(nullptr, hHelp);
    EXPECT_TRUE(IsWindowVisible(hHelp));
    EXPECT_TRUE(IsWindowEnabled(hHelp));
    sheet.DestroyWindow();
}

TEST(DialogTemplateTest, TheFontIsReadAndReplacedInBothLayouts) {
    for (UINT nId : {IDD_TEST_PAGE_ONE, IDD_TEST_PAGE_TWO}) {
        // Resource type 5 is RT_DIALOG.
        HRSRC hResource = FindResourceW(NULL, MAKEINTRESOURCEW(nId), MAKEINTRESOURCEW(5));
        ASSERT_NE(nullptr, hResource);
        // This memory belongs to the module and is not freed, unlike the copy made below.
        const void* pTemplate = LockResource(LoadResource(NULL, hResource));
        DWORD nSize = SizeofResource(NULL, hResource);
        DialogTemplateFont font;
        ASSERT_TRUE(AfxGetDialogTemplateFont(pTemplate, nSize, &font));
        EXPECT_STREQ(L"宋体", font.face);
        EXPECT_EQ(9, font.wPointSize);

        // The new face name has 12 characters instead of 2, so all that follows the font moves.
        // The item records must still start on DWORD boundaries.
        HGLOBAL hCopy = AfxCopyDialogTemplateWithFont(pTemplate, nSize, L"MS Shell Dlg", 8);
        ASSERT_NE(nullptr, hCopy);
        DialogTemplateFont copied;
        ASSERT_TRUE(AfxGetDialogTemplateFont(hCopy, static_cast<DWORD>(GlobalSize(hCopy)), &copied));
        EXPECT_STREQ(L"MS Shell Dlg", copied.face);
        EXPECT_EQ(8, copied.wPointSize);
        // The controls survive the move: the copy makes a window with the same items.
        HWND hParent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
        HWND hWnd = CreateDialogIndirectParamW(
            NULL, static_cast<LPCDLGTEMPLATEW>(hCopy), hParent,
            [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        ASSERT_NE(nullptr, hWnd);
        EXPECT_NE(nullptr, GetDlgItem(hWnd, nId == IDD_TEST_PAGE_ONE ? IDC_TEST_PAGE_NUMBER : IDC_TEST_PAGE_TEXT));
        EXPECT_STREQ(L"MS Shell Dlg", ControlFont(GetDlgItem(hWnd, IDC_TEST_PAGE_TEXT)).lfFaceName);
        // Takes the dialog with it, as its child or as a window it owns. The template copy is
        // freed after that.
        DestroyWindow(hParent);
        GlobalFree(hCopy);
    }
    DialogTemplateFont font;
    // Ten bytes are less than the 18 of a DLGTEMPLATE header, so the size has to be checked before
    // any field is read.
    const BYTE truncated[10] = {};
    EXPECT_FALSE(AfxGetDialogTemplateFont(truncated, sizeof(truncated), &font));
    EXPECT_EQ(nullptr, AfxCopyDialogTemplateWithFont(truncated, 4, L"x", 8));
}

TEST(PropertySheetTest, OkTakesTheActivePagesFieldsAndEndsWithIdOk) {
    CTestSheet sheet;
    ModalDriver driver;
    driver.Then([&](HWND hSheet) {
        // Page one is still the active page when OK is pressed, so its field is stored without a
        // page change.
        SetDlgItemTextW(sheet.m_one.m_hWnd, IDC_TEST_PAGE_NUMBER, L"77");
        SendMessageW(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_EQ(IDOK, sheet.DoModal());
    EXPECT_EQ(77, sheet.m_one.m_nNumber);
}
