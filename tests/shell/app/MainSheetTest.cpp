// The main sheet with the real pages in its real window, driven from inside its modal loop: hidden
// pages, the reworked buttons, restoring the defaults, help, page visibility, dropped files and the
// size fitted to the pages' font.
#include "shell/app/MainSheet.h"

#include "res/resource.h"
#include "services/SettingsStore.h"
#include "shell/controls/FileDropEdit.h"
#include "shell/dialogs/PageSelDlg.h"
#include "shell/app/VarnoltApp.h"
#include "tests/framework/ModalDriver.h"
#include "tests/framework/TempFolder.h"
#include "tests/services/ShellRecorder.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The buffer starts empty, so a NULL handle or a window without text gives an empty string. Text
// beyond 511 characters is cut.
std::wstring WindowText(HWND hWnd) {
    WCHAR szText[512] = L"";
    ::GetWindowTextW(hWnd, szText, 512);
    return szText;
}

// Reads the labels from the tab control itself, so the tests compare what the tabs show, in tab
// order, rather than what the page objects hold.
std::vector<std::wstring> TabTexts(HWND hSheet) {
    HWND hTab = reinterpret_cast<HWND>(::SendMessageW(hSheet, PSM_GETTABCONTROL, 0, 0));
    std::vector<std::wstring> texts;
    int nCount = static_cast<int>(::SendMessageW(hTab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < nCount; ++i) {
        WCHAR szText[64] = L"";
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = szText;
        item.cchTextMax = 64;
        ::SendMessageW(hTab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        texts.push_back(szText);
    }
    return texts;
}

// A drop of several files as the shell hands it over.
HDROP MakeDrop(const std::vector<std::wstring>& paths) {
    // The count starts at 1 for the extra NUL that ends the list, and each path adds its own
    // terminator. For "ab" and "c" that is 1 + 3 + 2 = 6 characters: ab, NUL, c, NUL, NUL. The
    // last NUL is never written, because GMEM_ZEROINIT has already put it there.
    size_t nChars = 1;
    for (const std::wstring& path : paths)
        nChars += path.size() + 1;
    HGLOBAL hDrop = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + nChars * sizeof(WCHAR));
    DROPFILES* pDrop = static_cast<DROPFILES*>(::GlobalLock(hDrop));
    pDrop->pFiles = sizeof(DROPFILES);
    pDrop->fWide = TRUE;
    // The list begins right behind the header, at the offset that pFiles gives.
    LPWSTR p = reinterpret_cast<LPWSTR>(pDrop + 1);
    for (const std::wstring& path : paths) {
        wcscpy(p, path.c_str());
        p += path.size() + 1;
    }
    ::GlobalUnlock(hDrop);
    // An HDROP is the memory handle itself. The block is not freed here: by the shell's convention
    // the window that handles WM_DROPFILES ends it with DragFinish.
    return static_cast<HDROP>(hDrop);
}

// Presses a button of a window by posting its click, so that a modal dialog it opens runs in the
// loop that follows.
void Press(HWND hWindow, int nID) {
    ::PostMessageW(hWindow, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hWindow, nID)));
}

// Message boxes recorded instead of shown, each answered by what it says.
class BoxAnswers {
public:
    typedef std::function<int(const std::wstring&)> Answer;
    // The hook is a plain function without an object pointer, so the answer and the recorded texts
    // are static and only one BoxAnswers can be in use at a time. The answer is stored before the
    // hook goes in, so a box can't meet an empty function.
    explicit BoxAnswers(Answer answer) {
        s_answer = std::move(answer);
        s_texts.clear();
        m_pfnPrevious = AfxSetMessageBoxHook(&Record);
    }
    // Puts the earlier hook back, so nested or following tests get their own message box handling
    // again.
    ~BoxAnswers() { AfxSetMessageBoxHook(m_pfnPrevious); }
    const std::vector<std::wstring>& Texts() const { return s_texts; }

private:
    static int Record(HWND, LPCWSTR lpszText, LPCWSTR, UINT) {
        // The text is recorded before the answer runs, so it stays in the list whatever the answer
        // function does.
        s_texts.push_back(lpszText);
        return s_answer(lpszText);
    }
    static inline Answer s_answer;
    static inline std::vector<std::wstring> s_texts;
    AfxMessageBoxHook m_pfnPrevious;
};

// Asks whether all parameters should really go back to their defaults. The tests compare these
// texts with ==, so they must match the program's wording character for character.
const WCHAR kRestoreQuestion[] = L"您确信您真的想将所有参数恢复成缺省值吗？";
// Says that the changes take effect at the next start and asks whether to exit now. It differs
// from the restart question only in its last words, so the two must be told apart by the whole
// text.
const WCHAR kExitQuestion[] = L"您所更改的设置将在下次启动本软件时生效。您现在想退出吗？";
const WCHAR kRestartQuestion[] = L"您所更改的设置将在下次启动本软件时生效。您现在想重新启动吗？";
// Tells the user that the restart failed and that the program should be run again after exiting.
const WCHAR kRestartFailed[] = L"由于种种原因，重新启动失败，请在退出后重新运行本软件。";

// Gives each test a settings file in its own temporary folder and binds the process-wide
// g_ParaBlock to it. Tests queue actions on a ModalDriver and call Run, which blocks until the
// sheet closes. Actions therefore store what they see in locals of the test, which outlive the run
// and are checked after it.
class MainSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_ini = m_folder.Path(L"Varnolt.ini");
        wcscpy(g_szIniPath, m_ini.c_str());
        g_ParaBlock.SetFile(L"ParaBlock", g_szIniPath);
        g_ParaBlock.Reset();
    }
    void TearDown() override {
        // A timer still set here belongs to an OnceIdle action that never ran. KillTimer does not
        // take back a WM_TIMER already queued, so s_pTest is cleared as well: a late callback then
        // returns without touching the destroyed fixture.
        if (m_nIdleTimer != 0)
            ::KillTimer(NULL, m_nIdleTimer);
        s_pTest = nullptr;
        // g_ParaBlock and g_szIniPath outlive the fixture, so they are detached from this test's
        // file before the next test begins.
        g_ParaBlock.SetFile(L"", NULL);
        g_ParaBlock.Reset();
        g_szIniPath[0] = L'\0';
    }

    void WriteIni(LPCWSTR lpszSection, LPCWSTR lpszKey, LPCWSTR lpszValue) {
        ::WritePrivateProfileStringW(lpszSection, lpszKey, lpszValue, m_ini.c_str());
        // g_ParaBlock keeps its values in memory, so it has to read the file again to see what was
        // just written.
        g_ParaBlock.Read();
    }
    std::wstring ReadIni(LPCWSTR lpszSection, LPCWSTR lpszKey) {
        WCHAR szValue[64] = L"";
        ::GetPrivateProfileStringW(lpszSection, lpszKey, L"<none>", szValue, 64, m_ini.c_str());
        return szValue;
    }

    // Runs the sheet modally; the driver's actions see the sheet and the dialogs it opens. The
    // last action should close the sheet.
    INT_PTR Run(ModalDriver& driver) {
        // The sheet lives on the stack for one run. Both pointers to it are cleared before it is
        // destroyed, and RunOnceIdle takes a NULL m_pSheet as the sign that there is no sheet to
        // act on.
        CMainSheet sheet(L"Varnolt", NULL, 0);
        m_pSheet = &sheet;
        m_app.m_pMainWnd = &sheet;
        INT_PTR nResult = sheet.DoModal();
        m_app.m_pMainWnd = NULL;
        m_pSheet = NULL;
        // An action left in the driver would mean that its expectations were never checked, and
        // the test could pass without them.
        EXPECT_FALSE(driver.Pending()) << "not every action ran";
        return nResult;
    }
    // The command is posted, not sent, so the running action finishes, and messages posted earlier
    // are handled, before the sheet starts to close.
    void Close(HWND hSheet) { ::PostMessageW(hSheet, WM_COMMAND, IDCANCEL, 0); }
    // The running sheet's merge page; NULL, with a failure, when it has none. Actions go on with
    // it either way, so that they still close the sheet.
    HWND MergePage() const {
        CFontablePage* pPage = m_pSheet->GetPageSlot(0);
        EXPECT_NE(pPage, nullptr) << "the sheet has its merge page";
        return pPage != NULL ? pPage->m_hWnd : NULL;
    }

    // Runs `then` with the sheet once its loop has handled what is queued so far (a timer comes
    // only when no posted message waits), provided the sheet is still open by then.
    void OnceIdle(std::function<void(HWND)> then) {
        // A timer callback receives no pointer of the caller's, so it finds the fixture through
        // this static. One action can wait at a time: a second call replaces the first.
        s_pTest = this;
        m_onceIdle = std::move(then);
        // With no window given, Windows picks the timer's id and returns it. The message reaches
        // the callback through the message loop of this thread, which is the sheet's modal loop
        // while Run is active.
        m_nIdleTimer = ::SetTimer(NULL, 0, 0, &RunOnceIdle);
    }
    static void CALLBACK RunOnceIdle(HWND, UINT, UINT_PTR nTimer, DWORD) {
        ::KillTimer(NULL, nTimer);
        MainSheetTest* pTest = s_pTest;
        // The function is checked too, because calling an empty std::function throws.
        if (pTest == nullptr || pTest->m_pSheet == NULL || !pTest->m_onceIdle)
            return;
        // This must come before the action runs, since the action may call OnceIdle again and
        // store a new timer id here.
        pTest->m_nIdleTimer = 0;
        // The action is moved out of m_onceIdle before it is called. It can then queue a
        // successor, as the restore test does, without overwriting the function that is still
        // running.
        HWND hSheet = pTest->m_pSheet->m_hWnd;
        // A closing sheet has dropped its page: the framework's modal loop ends on that.
        if (hSheet != NULL && ::SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0) != 0)
            std::exchange(pTest->m_onceIdle, nullptr)(hSheet);
    }

    // Declared first and so destroyed last, after the application object and the other members.
    TempFolder m_folder;
    std::wstring m_ini;
    CVarnoltApp m_app;
    CMainSheet* m_pSheet = NULL;
    std::function<void(HWND)> m_onceIdle;
    UINT_PTR m_nIdleTimer = 0;
    static inline MainSheetTest* s_pTest = nullptr;
};

} // namespace

// The standard buttons keep their ids but change their meaning: the Apply button shows "关于"
// (about) and the OK button "恢复" (restore). Cancel still exists but is hidden, and the display
// settings button covers exactly its rectangle.
TEST_F(MainSheetTest, ThreePagesWithReworkedButtonsInThePagesFont) {
    ModalDriver driver;
    driver.Then([&](HWND hSheet) {
        EXPECT_EQ(TabTexts(hSheet), (std::vector<std::wstring>{L"文件合并", L"文件拆分", L"文件结构"}));
        EXPECT_EQ(WindowText(hSheet), L"Varnolt");
        EXPECT_EQ(WindowText(::GetDlgItem(hSheet, ID_APPLY_NOW)), L"关于");
        EXPECT_EQ(WindowText(::GetDlgItem(hSheet, IDOK)), L"恢复");
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hSheet, IDCANCEL)));
        HWND hDisplay = ::GetDlgItem(hSheet, ID_DISPLAY_SETTINGS);
        EXPECT_EQ(WindowText(hDisplay), L"显示设置");
        EXPECT_TRUE(::IsWindowVisible(hDisplay));
        CRect cancel, display;
        ::GetWindowRect(::GetDlgItem(hSheet, IDCANCEL), &cancel);
        ::GetWindowRect(hDisplay, &display);
        EXPECT_TRUE(::EqualRect(&display, &cancel));
        for (int nID : {ID_APPLY_NOW, IDOK, IDHELP, ID_DISPLAY_SETTINGS}) {
            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(hSheet, nID))) << nID;
            EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hSheet, nID))) << nID;
        }

        // The tabs and the buttons take the pages' font, not the sheet's own.
        HWND hTab = reinterpret_cast<HWND>(::SendMessageW(hSheet, PSM_GETTABCONTROL, 0, 0));
        LOGFONTW lf = {};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(hTab, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
        EXPECT_STREQ(lf.lfFaceName, L"宋体");
        for (int nID : {ID_APPLY_NOW, IDOK, IDHELP, ID_DISPLAY_SETTINGS})
            EXPECT_EQ(::SendDlgItemMessageW(hSheet, nID, WM_GETFONT, 0, 0), ::SendMessageW(hTab, WM_GETFONT, 0, 0));
        EXPECT_TRUE(::GetWindowLongW(hTab, GWL_STYLE) & TCS_OWNERDRAWFIXED);

        EXPECT_TRUE(::GetWindowLongW(hSheet, GWL_STYLE) & WS_MINIMIZEBOX);
        EXPECT_TRUE(::GetWindowLongW(hSheet, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
        HMENU hMenu = ::GetSystemMenu(hSheet, FALSE);
        // Menu positions count from zero, so the last item is at count - 1. The minimize command
        // is expected there, at the end of the system menu.
        int nLast = ::GetMenuItemCount(hMenu) - 1;
        WCHAR szItem[32] = L"";
        ::GetMenuStringW(hMenu, static_cast<UINT>(nLast), szItem, 32, MF_BYPOSITION);
        EXPECT_STREQ(szItem, L"最小化");
        EXPECT_EQ(::GetMenuItemID(hMenu, nLast), UINT(SC_MINIMIZE));
        Close(hSheet);
    });
    EXPECT_EQ(Run(driver), IDCANCEL);
}

TEST_F(MainSheetTest, PageAreaFitsEachPageInItsOwnFont) {
    ModalDriver driver;
    driver.Then([&](HWND hSheet) {
        // The page must be selected before its handle is asked for, because PSM_GETCURRENTPAGEHWND
        // reports the page that is showing.
        for (int nPage = 0; nPage < 3; ++nPage) {
            ::SendMessageW(hSheet, PSM_SETCURSEL, static_cast<WPARAM>(nPage), 0);
            HWND hPage = reinterpret_cast<HWND>(::SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            // MapDialogRect converts by the font of the page it is given. With base units of 6 by
            // 12 pixels, for example, 306 by 144 units become 306 * 6 / 4 = 459 by 144 * 12 / 8 =
            // 216 pixels.
            CRect needed(0, 0, 306, 144); // the page templates' size in dialog units
            ::MapDialogRect(hPage, &needed);
            CRect client;
            ::GetClientRect(hPage, &client);
            EXPECT_EQ(client.Width(), needed.Width()) << nPage;
            EXPECT_EQ(client.Height(), needed.Height()) << nPage;
            LOGFONTW lf = {};
            ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(hPage, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
            EXPECT_STREQ(lf.lfFaceName, L"宋体");
        }
        // The sheet is centred on the screen.
        CRect sheet, work;
        ::GetWindowRect(hSheet, &sheet);
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // Left plus right is twice the centre, which avoids rounding from a division. A difference
        // of 2 in the sums therefore means that the centres are 1 pixel apart.
        EXPECT_LE(std::abs((sheet.left + sheet.right) - (work.left + work.right)), 2);
        Close(hSheet);
    });
    Run(driver);
}

TEST_F(MainSheetTest, HiddenPagesFromTheSettingsFile) {
    // Page_129 stands for the merge page, Page_146 for the split page and Page_145 for the
    // structure page. The last case hides all three and expects all three tabs, since a sheet
    // can't do without a page.
    struct Case {
        std::vector<LPCWSTR> hidden;
        std::vector<std::wstring> tabs;
    } cases[] = {
        {{L"Page_146"}, {L"文件合并", L"文件结构"}},
        {{L"Page_129", L"Page_145"}, {L"文件拆分"}},
        {{L"Page_129", L"Page_146", L"Page_145"}, {L"文件合并", L"文件拆分", L"文件结构"}},
    };
    // The cases share one settings file. Writing a NULL key deletes the whole HidePage section, so
    // keys from the case before don't hide pages in this one.
    for (const Case& c : cases) {
        ::WritePrivateProfileStringW(L"HidePage", NULL, NULL, m_ini.c_str());
        for (LPCWSTR key : c.hidden)
            WriteIni(L"HidePage", key, L"1");
        ModalDriver driver;
        driver.Then([&](HWND hSheet) {
            EXPECT_EQ(TabTexts(hSheet), c.tabs);
            Close(hSheet);
        });
        Run(driver);
    }
}

TEST_F(MainSheetTest, AnEmptyValueShowsThePage) {
    WriteIni(L"HidePage", L"Page_146", L"");
    // This sheet is never opened: the hidden pages are read straight from the file that WriteIni
    // changed.
    CMainSheet sheet(L"Varnolt");
    EXPECT_EQ(sheet.ReadHiddenPages(), 0u);
    EXPECT_EQ(sheet.GetPageCount(), 3);
    WriteIni(L"HidePage", L"Page_146", L"yes");
    // The value need not be a number: "yes" hides the page as "1" does. The split page is in slot
    // 1, so its bit in the mask is 1 << 1 = 2.
    EXPECT_EQ(sheet.ReadHiddenPages(), 2u);
}

TEST_F(MainSheetTest, RestoreDefaultsAsksAndNeverClosesTheSheet) {
    WriteIni(L"ParaBlock", L"PARA_MERGE_SORT", L"3");
    MessageBoxRecorder boxes(IDNO);
    ModalDriver driver;
    // The starting values can't pass the checks below, so a step that never runs makes the test
    // fail.
    int nSortBefore = -1, nSortAfterNo = -1, nSortAfter = -1;
    std::wstring sourceAfter;
    bool bOpenAfterNo = false, bOpenAfterYes = false;
    // Reads the selection that the merge page's combo box shows, which proves that the page itself
    // was refreshed and not just the stored setting.
    auto sortShown = [&] {
        HWND hMerge = MergePage();
        return static_cast<int>(::SendDlgItemMessageW(hMerge, IDC_SORT_MODE, CB_GETCURSEL, 0, 0));
    };
    driver.Then([&](HWND hSheet) {
        nSortBefore = sortShown();
        ::SetDlgItemTextW(MergePage(), IDC_SOURCE, L"C:\\扫描");
        ::SendMessageW(hSheet, WM_COMMAND, IDOK, 0); // answered No
        // The command was sent, so the question has been asked and answered by the time this line
        // runs.
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_TRUE(TempFolder::Exists(m_ini));
        EXPECT_EQ(g_ParaBlock.GetValue(PARA_MERGE_SORT), 3);
        nSortAfterNo = sortShown();
        // The sheet may close only after the command returns, once its loop handles further
        // messages. Waiting until the loop is idle catches that: if the sheet had closed, this
        // action would not run and bOpenAfterNo would stay false.
        OnceIdle([&](HWND hOpenSheet) {
            bOpenAfterNo = true;
            boxes.Answer(IDYES);
            ::SendMessageW(::GetDlgItem(hOpenSheet, IDOK), BM_CLICK, 0, 0);
            nSortAfter = sortShown();
            WCHAR szSource[MAX_PATH];
            ::GetDlgItemTextW(MergePage(), IDC_SOURCE, szSource, MAX_PATH);
            sourceAfter = szSource;
            EXPECT_FALSE(TempFolder::Exists(m_ini)) << "the settings file is deleted";
            EXPECT_EQ(g_ParaBlock.GetValue(PARA_MERGE_SORT), 1) << "the page's default, read back";
            // The same wait after Yes: the sheet has to survive its own restore before the test
            // closes it.
            OnceIdle([&](HWND hStillOpen) {
                bOpenAfterYes = true;
                Close(hStillOpen);
            });
        });
    });
    EXPECT_EQ(Run(driver), IDCANCEL);
    EXPECT_EQ(nSortBefore, 3);
    EXPECT_EQ(nSortAfterNo, 3) << "No leaves the settings as they were";
    EXPECT_TRUE(bOpenAfterNo);
    EXPECT_EQ(nSortAfter, 1);
    EXPECT_EQ(sourceAfter, L"C:\\扫描") << "paths stay";
    EXPECT_TRUE(bOpenAfterYes);
    ASSERT_EQ(boxes.Boxes().size(), 2u) << "no page was hidden: no second question";
    for (const auto& box : boxes.Boxes()) {
        EXPECT_STREQ(box.text, L"您确信您真的想将所有参数恢复成缺省值吗？");
        // The mask drops the icon and default-button flags and leaves the set of buttons.
        EXPECT_EQ(box.type & MB_TYPEMASK, UINT(MB_YESNO));
    }
}

TEST_F(MainSheetTest, RestoreDefaultsWithHiddenPagesOffersToExit) {
    for (int nExit : {IDNO, IDYES}) {
        // Written anew in each round, because restoring the defaults deletes the settings file.
        WriteIni(L"HidePage", L"Page_146", L"1");
        // Only the exit question gets the answer under test; the restore question before it is
        // answered Yes so that the exit question comes up.
        BoxAnswers boxes([&](const std::wstring& text) { return text == kExitQuestion ? nExit : IDYES; });
        ModalDriver driver;
        driver.Then([&](HWND hSheet) {
            ::SendMessageW(hSheet, WM_COMMAND, IDOK, 0);
            EXPECT_FALSE(TempFolder::Exists(m_ini));
            // After Yes the test sends no close of its own, so Run returns only if the sheet ends
            // by itself. Both ways end with IDCANCEL.
            if (nExit == IDNO)
                Close(hSheet); // still open: closed here
        });
        EXPECT_EQ(Run(driver), IDCANCEL);
        EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{kRestoreQuestion, kExitQuestion}));
    }
}

TEST_F(MainSheetTest, HelpOpensTheHelpPageBesideTheProgram) {
    std::wstring help(m_app.m_pszHelpFilePath);
    // Replaces whatever follows the last dot of the application's help path with ".htm".
    help = help.substr(0, help.rfind(L'.')) + L".htm";
    // The expected ending has 16 characters: the backslash, 11 for the name and 4 for the
    // extension.
    ASSERT_EQ(help.substr(help.size() - 16), L"\\shell_tests.htm") << help;
    for (bool bPresent : {true, false}) {
        if (bPresent)
            TempFolder::WriteBytes(help, "<html></html>");
        ShellRecorder shell;
        MessageBoxRecorder boxes;
        ModalDriver driver;
        driver.Then([&](HWND hSheet) {
            ::SendMessageW(::GetDlgItem(hSheet, IDHELP), BM_CLICK, 0, 0);
            ::SendMessageW(hSheet, WM_COMMAND, ID_HELP, 0); // the framework's help command does the same
            Close(hSheet);
        });
        Run(driver);
        // The help file lies beside the test program and not in the temporary folder, so it is
        // removed by hand. The second round also depends on its absence.
        DeleteFileW(help.c_str());
        if (bPresent) {
            // One call comes from the button and one from the framework's help command.
            ASSERT_EQ(shell.Calls().size(), 2u);
            EXPECT_EQ(shell.Calls()[0].file, help);
            EXPECT_EQ(shell.Calls()[1].file, help);
            EXPECT_TRUE(boxes.Boxes().empty());
        } else {
            EXPECT_TRUE(shell.Calls().empty());
            ASSERT_EQ(boxes.Boxes().size(), 2u);
            EXPECT_STREQ(boxes.Boxes()[0].text, L"抱歉，帮助文件已丢失，请重新下载完整软件包。");
        }
    }
}

TEST_F(MainSheetTest, AboutButtonOpensTheAboutBox) {
    std::wstring caption;
    ModalDriver driver;
    // Press only posts the click, so this action returns before the about box opens in the sheet's
    // loop. The driver then hands that box to the second action.
    driver.Then([&](HWND hSheet) { Press(hSheet, ID_APPLY_NOW); }).Then([&](HWND hAbout) {
        caption = WindowText(hAbout);
        Press(hAbout, IDOK);
        // The owner of the about box is the sheet. Its close is posted after the box's OK, so the
        // box ends first.
        Close(::GetWindow(hAbout, GW_OWNER));
    });
    Run(driver);
    EXPECT_EQ(caption, L"关于Varnolt");
}

namespace {

// The rows of the page-visibility dialog with their ticks, "文件合并+" for a ticked row.
std::vector<std::wstring> Rows(HWND hDialog) {
    HWND hList = ::GetDlgItem(hDialog, IDC_PAGE_LIST);
    std::vector<std::wstring> rows;
    int nCount = static_cast<int>(::SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < nCount; ++i) {
        WCHAR szText[64] = L"";
        LVITEMW item = {};
        item.pszText = szText;
        item.cchTextMax = 64;
        ::SendMessageW(hList, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        // A list view keeps the tick as a state image number in bits 12 to 15: 1 is unticked and 2
        // is ticked. A ticked row gives 0x2000, and 0x2000 >> 12 = 2.
        UINT nState = static_cast<UINT>(::SendMessageW(hList, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK));
        rows.push_back(std::wstring(szText) + ((nState >> 12) == 2 ? L"+" : L"-"));
    }
    return rows;
}

void SetTick(HWND hDialog, int nRow, bool bTicked) {
    LVITEMW item = {};
    // Limits the change to the state image, so the row's selection and focus stay as they are.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(bTicked ? 2 : 1);
    ::SendDlgItemMessageW(hDialog, IDC_PAGE_LIST, LVM_SETITEMSTATE, static_cast<WPARAM>(nRow),
                          reinterpret_cast<LPARAM>(&item));
}

} // namespace

TEST_F(MainSheetTest, DisplaySettingsListsEveryPageAndWritesANewChoice) {
    WriteIni(L"HidePage", L"Page_146", L"1");
    WriteIni(L"ParaBlock", L"PARA_SPLIT_DIGITS", L"4");
    // bRestarting starts as true, so the test fails if the check inside OnceIdle never runs.
    bool bOpenAfterNo = false, bRestarting = true;
    std::wstring digitsAfterNo;
    BoxAnswers boxes([&](const std::wstring&) {
        // The answer is given while the dialog is still being handled, so the checks are put off
        // until the sheet's loop has caught up. They then see the state that No leaves behind.
        OnceIdle([&](HWND hSheet) {
            bOpenAfterNo = true;
            // OpenMutexW finds the mutex only while somebody holds a handle to it, so a NULL
            // result shows that no restart is under way. The name must match the one the program
            // uses for restarting.
            HANDLE hMutex = ::OpenMutexW(SYNCHRONIZE, FALSE, L"YOUR_RESTART-MUTEX_NAME");
            bRestarting = hMutex != NULL;
            if (hMutex != NULL)
                ::CloseHandle(hMutex);
            digitsAfterNo = ReadIni(L"ParaBlock", L"PARA_SPLIT_DIGITS");
            Close(hSheet);
        });
        return IDNO;
    });
    std::vector<std::wstring> rows;
    std::wstring caption;
    ModalDriver driver;
    driver
        .Then([&](HWND hSheet) {
            EXPECT_EQ(TabTexts(hSheet), (std::vector<std::wstring>{L"文件合并", L"文件结构"}));
            Press(hSheet, ID_DISPLAY_SETTINGS);
        })
        .Then([&](HWND hDialog) {
            caption = WindowText(hDialog);
            // The rows are read before the ticks change, so they show the choice loaded from the
            // file: the hidden split page is listed too, without a tick.
            rows = Rows(hDialog);
            SetTick(hDialog, 0, false); // only the dump page stays
            SetTick(hDialog, 1, false);
            Press(hDialog, IDOK); // the restart question is answered No
        });
    EXPECT_EQ(Run(driver), IDCANCEL);
    EXPECT_TRUE(bOpenAfterNo) << "No leaves the sheet open";
    EXPECT_FALSE(bRestarting);
    EXPECT_EQ(digitsAfterNo, L"4");
    EXPECT_EQ(caption, L"页面设置");
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"文件合并+", L"文件拆分-", L"文件结构+"}));
    EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{kRestartQuestion}));
    EXPECT_EQ(ReadIni(L"HidePage", L"Page_129"), L"1");
    EXPECT_EQ(ReadIni(L"HidePage", L"Page_146"), L"1");
    // A page that stays visible has no key at all, rather than a key with a zero.
    EXPECT_EQ(ReadIni(L"HidePage", L"Page_145"), L"<none>");
}

TEST_F(MainSheetTest, DisplaySettingsWithoutAChangeWritesAndAsksNothing) {
    BoxAnswers boxes([](const std::wstring&) { return IDYES; });
    ModalDriver driver;
    driver.Then([&](HWND hSheet) { Press(hSheet, ID_DISPLAY_SETTINGS); }).Then([&](HWND hDialog) {
        // Clearing and then ticking every row ends where the dialog started, so OK finds the same
        // choice as before. The clicks are posted and so handled in this order.
        Press(hDialog, IDC_SELECT_NONE);
        Press(hDialog, IDC_SELECT_ALL);
        Press(hDialog, IDOK);
        ::PostMessageW(::GetWindow(hDialog, GW_OWNER), WM_COMMAND, IDCANCEL, 0);
    });
    Run(driver);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_FALSE(TempFolder::Exists(m_ini));
}

TEST_F(MainSheetTest, NoPageTickedIsRefusedAndCancelKeepsTheOldChoice) {
    BoxAnswers boxes([](const std::wstring&) { return IDOK; });
    std::vector<std::wstring> rowsAfterRefusal;
    bool bStayedOpen = false;
    ModalDriver driver;
    driver.Then([&](HWND hSheet) { Press(hSheet, ID_DISPLAY_SETTINGS); }).Then([&](HWND hDialog) {
        ::SendMessageW(::GetDlgItem(hDialog, IDC_SELECT_NONE), BM_CLICK, 0, 0);
        ::SendMessageW(::GetDlgItem(hDialog, IDOK), BM_CLICK, 0, 0);
        // Both clicks were sent, so the refusal is over by now and the dialog must still be on
        // screen with its rows unticked.
        bStayedOpen = ::IsWindow(hDialog) && ::IsWindowVisible(hDialog);
        rowsAfterRefusal = Rows(hDialog);
        Press(hDialog, IDCANCEL);
        ::PostMessageW(::GetWindow(hDialog, GW_OWNER), WM_COMMAND, IDCANCEL, 0);
    });
    Run(driver);
    EXPECT_TRUE(bStayedOpen);
    EXPECT_EQ(rowsAfterRefusal, (std::vector<std::wstring>{L"文件合并-", L"文件拆分-", L"文件结构-"}));
    EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{L"抱歉，一个不选是不行的，总得选点什么。"}));
    EXPECT_FALSE(TempFolder::Exists(m_ini));
}

TEST_F(MainSheetTest, PageVisibilityMaskHasNoBitsForEmptySlots) {
    DWORD dwMask = 0xFFFF;
    INT_PTR nResult = 0;
    ModalDriver driver;
    driver.Then([&](HWND hSheet) {
        CPageSelDlg dialog(NULL);
        // The mask goes in as 0x24, bits 5 and 2. Bit 5 has no page behind it and must be gone on
        // OK, which leaves 0x04.
        dialog.m_dwHiddenMask = 0x20 | 0x4; // slot 5 has no page; the dump page hidden
        // The dialog runs a modal loop of its own inside the sheet's action, so it needs a second
        // driver to act on it.
        ModalDriver inner;
        std::vector<std::wstring> rows;
        inner.Then([&](HWND hDialog) {
            rows = Rows(hDialog);
            Press(hDialog, IDOK);
        });
        nResult = dialog.DoModal();
        dwMask = dialog.m_dwHiddenMask;
        EXPECT_EQ(rows, (std::vector<std::wstring>{L"文件合并+", L"文件拆分+", L"文件结构-"}));
        Close(hSheet);
    });
    Run(driver);
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(dwMask, 0x4u);
}

TEST_F(MainSheetTest, RestartRefusedWhileAnotherInstanceRestartsAndTheSheetCloses) {
    // This thread holding the mutex stands for another instance in its restart: the wait returns
    // at once, and the restart is refused.
    HANDLE hMutex = ::CreateMutexW(NULL, TRUE, L"YOUR_RESTART-MUTEX_NAME");
    // Yes starts the restart attempt; any other box, here the failure notice, is answered OK.
    BoxAnswers boxes([](const std::wstring& text) { return text == kRestartQuestion ? IDYES : IDOK; });
    ModalDriver driver;
    driver.Then([&](HWND hSheet) { Press(hSheet, ID_DISPLAY_SETTINGS); }).Then([&](HWND hDialog) {
        SetTick(hDialog, 2, false);
        Press(hDialog, IDOK);
    });
    EXPECT_EQ(Run(driver), IDCANCEL) << "the sheet closes after the refused restart";
    ::ReleaseMutex(hMutex);
    ::CloseHandle(hMutex);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{kRestartQuestion, kRestartFailed}));
    // The new choice stays in the file although the restart was refused, so it applies at the next
    // start.
    EXPECT_EQ(ReadIni(L"HidePage", L"Page_145"), L"1");
}

TEST_F(MainSheetTest, FilesDroppedOnTheSheetGoToTheActivePage) {
    std::wstring first = m_folder.Path(L"扫描 一"), second = m_folder.Path(L"扫描 二");
    // The folders have to exist, because the merge page refuses a source that is no folder.
    CreateDirectoryW(first.c_str(), NULL);
    CreateDirectoryW(second.c_str(), NULL);
    std::wstring source, output;
    ModalDriver driver;
    driver.Then([&](HWND hSheet) {
        ::SendMessageW(hSheet, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({first, second})), 0);
        HWND hMerge = MergePage();
        source = WindowText(::GetDlgItem(hMerge, IDC_SOURCE));
        output = WindowText(::GetDlgItem(hMerge, IDC_OUTPUT));
        Close(hSheet);
    });
    Run(driver);
    // Of several dropped paths the first becomes the source, and the output is that path with
    // ".tif" added. The space and the Chinese characters in the name must come through unchanged.
    EXPECT_EQ(source, first);
    EXPECT_EQ(output, first + L".tif");
}

namespace {

// The text of the box's push button that Enter presses: the visible default push button.
std::wstring DefaultButtonText(HWND hBox) {
    for (HWND hChild = ::GetWindow(hBox, GW_CHILD); hChild != NULL; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        // A button reports itself as the default through its dialog code, so this finds the button
        // that Enter would press now, not the one that was the default when the box was made.
        const LRESULT nCode = ::SendMessageW(hChild, WM_GETDLGCODE, 0, 0);
        if (::IsWindowVisible(hChild) && (nCode & DLGC_DEFPUSHBUTTON))
            return WindowText(hChild);
    }
    return L"<none>";
}

} // namespace

// Enter in a page's path edit presses the sheet's default button, "恢复": the question it asks
// has No as its default answer, so a second Enter keeps the settings.
TEST_F(MainSheetTest, EnterInAPathEditNeverCostsTheSettings) {
    WriteIni(L"ParaBlock", L"PARA_MERGE_SORT", L"3");
    std::wstring defaultButton, yes;
    ModalDriver driver;
    driver
        .Then([&](HWND) {
            // The key goes to the edit through the message queue, so it passes through the sheet's
            // dialog handling, where Enter turns into a press of the default button.
            HWND hEdit = ::GetDlgItem(m_pSheet->GetPageSlot(0)->m_hWnd, IDC_SOURCE);
            ::SetFocus(hEdit);
            ::PostMessageW(hEdit, WM_KEYDOWN, VK_RETURN, 1);
        })
        .Then([&](HWND hBox) {
            defaultButton = DefaultButtonText(hBox);
            // The box is a real one here, not a recorded one. Its captions come from Windows, so
            // the "&Yes" and "&No" expected below suppose English system texts.
            yes = WindowText(::GetDlgItem(hBox, IDYES));
            ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
            Close(::GetWindow(hBox, GW_OWNER));
        });
    Run(driver);
    EXPECT_EQ(yes, L"&Yes") << "the restore question";
    EXPECT_EQ(defaultButton, L"&No");
    // A Yes would have deleted the file, so its presence with the value 3 shows that the second
    // Enter meant No.
    EXPECT_TRUE(TempFolder::Exists(m_ini));
    EXPECT_EQ(ReadIni(L"ParaBlock", L"PARA_MERGE_SORT"), L"3");
}

namespace {

// The distance between the centres of a window and of its owner, in pixels on each axis.
POINT OffsetFromOwnersCentre(HWND hWnd) {
    RECT rc, rcOwner;
    ::GetWindowRect(hWnd, &rc);
    ::GetWindowRect(::GetWindow(hWnd, GW_OWNER), &rcOwner);
    // A negative value means left of or above the owner's centre. A dialog from 300 to 700 over an
    // owner from 200 to 802 gives 500 - 501 = -1.
    return POINT{(rc.left + rc.right) / 2 - (rcOwner.left + rcOwner.right) / 2,
                 (rc.top + rc.bottom) / 2 - (rcOwner.top + rcOwner.bottom) / 2};
}

} // namespace

// The about box and the page-visibility dialog open centred over the sheet.
TEST_F(MainSheetTest, TheSheetsDialogsOpenCentredOverIt) {
    for (int nButton : {ID_APPLY_NOW, ID_DISPLAY_SETTINGS}) {
        // Far outside the tolerance, so the test fails if the dialog never opens.
        POINT offset = {1000, 1000};
        HWND hOwner = NULL, hSheetSeen = NULL;
        ModalDriver driver;
        driver
            .Then([&](HWND hSheet) {
                hSheetSeen = hSheet;
                Press(hSheet, nButton);
            })
            .Then([&](HWND hDialog) {
                offset = OffsetFromOwnersCentre(hDialog);
                hOwner = ::GetWindow(hDialog, GW_OWNER);
                Press(hDialog, IDCANCEL);
                Close(hOwner);
            });
        Run(driver);
        EXPECT_EQ(hOwner, hSheetSeen) << nButton;
        // Halving an odd width or height loses half a pixel, so a centred dialog may be off by
        // one.
        EXPECT_LE(std::abs(offset.x), 1) << nButton;
        EXPECT_LE(std::abs(offset.y), 1) << nButton;
    }
}

// A path too long for the pages' buffers is refused whole, as the edits' own drop refuses it,
// instead of reaching the page cut short.
TEST_F(MainSheetTest, APathTooLongForThePagesIsNotDroppedOnTheSheet) {
    const std::wstring folder = m_folder.Path(L"d");
    // MAX_PATH is 260 and includes the terminating NUL: 259 characters is the longest path that
    // fits, 260 is the first that doesn't, and 300 is well beyond.
    for (size_t nLength : {size_t(259), size_t(260), size_t(300)}) {
        // The filler makes the whole path exactly nLength long. With a folder of 40 characters and
        // a length of 259 it is 259 - 40 - 1 = 218 characters, the 1 being the backslash.
        const std::wstring path = folder + L"\\" + std::wstring(nLength - folder.size() - 1, L'x');
        MessageBoxRecorder boxes;
        // A value that the edit can't hold by itself, so an empty result proves that the edit was
        // read.
        std::wstring source = L"<unread>";
        ModalDriver driver;
        driver.Then([&](HWND hSheet) {
            ::SendMessageW(hSheet, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({path})), 0);
            source = WindowText(::GetDlgItem(m_pSheet->GetPageSlot(0)->m_hWnd, IDC_SOURCE));
            Close(hSheet);
        });
        Run(driver);
        EXPECT_EQ(source, L"") << nLength;
        // The page took the path that fits and refused it as no folder; the longer ones never reached it.
        EXPECT_EQ(boxes.Boxes().size(), nLength < MAX_PATH ? 1u : 0u) << nLength;
    }
}
