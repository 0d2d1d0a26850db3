// Varnolt.exe as a user runs it: the test starts the program, finds its sheet and works through
// the pages' own controls from outside the process, then checks the files, the log and the
// settings file; a second run starts with the saved settings, and a restart hands over.
#include "res/resource.h"
#include "tests/framework/TempFolder.h"
#include "tests/support/TiffFixtures.h"

#include "framework/MessageBox.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Limit for a single wait, not for a whole test; WaitFor and Program::Ended both use it.
const DWORD kPatienceMs = 60000;

// Polls until the condition holds or kPatienceMs have passed.
bool WaitFor(const std::function<bool()>& condition) {
    // Only the sleeps are counted, at most 3000 of 20 ms, so a slow condition stretches the real
    // time beyond kPatienceMs.
    for (DWORD waited = 0; waited < kPatienceMs; waited += 20) {
        if (condition())
            return true;
        ::Sleep(20);
    }
    // One last look, since the condition may have come true during the final sleep.
    return condition();
}

// Sends WM_GETTEXT because GetWindowText does not fetch the text of a control in another process.
// A window that hangs or does not answer within 5 s gives an empty string, and text beyond 511
// characters is cut off.
std::wstring WindowText(HWND hWnd) {
    WCHAR szText[512] = L"";
    ::SendMessageTimeoutW(hWnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(szText), SMTO_ABORTIFHUNG, 5000, NULL);
    return szText;
}

std::wstring ClassName(HWND hWnd) {
    WCHAR szClass[64] = L"";
    ::GetClassNameW(hWnd, szClass, 64);
    return szClass;
}

// The visible top-level windows of a process that match the test.
std::vector<HWND> TopWindows(DWORD dwProcessId, const std::function<bool(HWND)>& match) {
    // The callback has to be a lambda without captures to convert to the type EnumWindows takes,
    // so its inputs and results travel through this struct.
    struct Search {
        DWORD pid;
        const std::function<bool(HWND)>* match;
        std::vector<HWND> found;
    } search = {dwProcessId, &match, {}};
    ::EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            Search* s = reinterpret_cast<Search*>(lParam);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(hWnd, &pid);
            // The process is compared first, so match, which may send messages to the window,
            // never runs on windows of other programs.
            if (pid == s->pid && ::IsWindowVisible(hWnd) && (*s->match)(hWnd))
                s->found.push_back(hWnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The process of a Varnolt sheet that is not the given process's; 0 when there is none.
DWORD SheetProcessOtherThan(DWORD dwProcessId) {
    struct Search {
        DWORD except, found;
    } search = {dwProcessId, 0};
    ::EnumWindows(
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            Search* s = reinterpret_cast<Search*>(lParam);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(hWnd, &pid);
            // The caption alone is not enough, as the program's message boxes carry it too; the
            // settings button marks the sheet.
            if (pid != s->except && ::IsWindowVisible(hWnd) && WindowText(hWnd) == L"Varnolt" &&
                ::GetDlgItem(hWnd, ID_DISPLAY_SETTINGS) != NULL)
                s->found = pid;
            // The search goes on after a hit, so with several such sheets the last one enumerated
            // wins.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The texts of a message box's static controls, joined.
std::wstring BoxText(HWND hBox) {
    std::wstring text;
    // Walks the direct children only. The class name is compared without regard to case.
    for (HWND h = ::GetWindow(hBox, GW_CHILD); h != NULL; h = ::GetWindow(h, GW_HWNDNEXT))
        if (lstrcmpiW(ClassName(h).c_str(), L"Static") == 0)
            text += WindowText(h);
    return text;
}

// One Varnolt.exe process started from a copy of the program.
class Program {
public:
    // A failed start leaves m_hProcess NULL, which Started() reports; nothing is thrown.
    explicit Program(const std::wstring& exe) {
        // The quotes are needed because the test folder's name holds a blank. The string is not
        // const because CreateProcessW may write into the command line it is given.
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (::CreateProcessW(exe.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
            ::CloseHandle(pi.hThread);
            // Kept open until the destructor: the exit code stays readable after the process ends,
            // and Windows does not give its id to another process meanwhile.
            m_hProcess = pi.hProcess;
            m_dwId = pi.dwProcessId;
        }
    }
    // An instance that started on its own (a restart), found by its process id.
    explicit Program(DWORD dwProcessId)
        : m_hProcess(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, dwProcessId)),
          m_dwId(dwProcessId) {}
    // A process still running here, as after a failed assertion, is killed with exit code 99, so
    // its sheet is not left on the desktop for SheetProcessOtherThan to find in a later test.
    ~Program() {
        if (m_hProcess != NULL) {
            if (!Ended(0))
                ::TerminateProcess(m_hProcess, 99);
            ::CloseHandle(m_hProcess);
        }
    }
    // Two copies would close the same process handle twice.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return m_hProcess != NULL; }
    DWORD Id() const { return m_dwId; }
    // With 0 it only looks and does not wait. A failed wait, as on a NULL handle, counts as not
    // ended.
    bool Ended(DWORD dwWaitMs = kPatienceMs) const {
        return ::WaitForSingleObject(m_hProcess, dwWaitMs) == WAIT_OBJECT_0;
    }
    // Means something only once Ended() has returned true; for a running process Windows reports
    // STILL_ACTIVE (259).
    DWORD ExitCode() const {
        DWORD dwCode = 0;
        ::GetExitCodeProcess(m_hProcess, &dwCode);
        return dwCode;
    }

    // Looks the window up once and keeps it. Callers check for NULL, which is what remains when no
    // window with the caption shows up in time.
    HWND Sheet() {
        if (m_hSheet == NULL)
            WaitFor([&] {
                // The window can be visible before its buttons exist, so the wait goes on until
                // the settings button is there as well.
                auto found = TopWindows(m_dwId, [](HWND h) { return WindowText(h) == L"Varnolt"; });
                m_hSheet = found.empty() ? NULL : found[0];
                return m_hSheet != NULL && ::GetDlgItem(m_hSheet, ID_DISPLAY_SETTINGS) != NULL;
            });
        return m_hSheet;
    }
    // Both messages are sent, not posted, so the page change is over before the current page is
    // asked for. Window handles are valid across processes and can be used here directly.
    HWND Page(int nTab) {
        ::SendMessageW(Sheet(), PSM_SETCURSEL, static_cast<WPARAM>(nTab), 0);
        return reinterpret_cast<HWND>(::SendMessageW(Sheet(), PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    int TabCount() {
        HWND hTab = reinterpret_cast<HWND>(::SendMessageW(Sheet(), PSM_GETTABCONTROL, 0, 0));
        return static_cast<int>(::SendMessageW(hTab, TCM_GETITEMCOUNT, 0, 0));
    }
    // The next dialog of the program other than its sheet: a message box or a dialog it opened.
    HWND Dialog(const std::wstring& caption = L"") {
        HWND hDialog = NULL;
        WaitFor([&] {
            auto found = TopWindows(m_dwId, [&](HWND h) {
                // The sheet has the dialog class too, so it is ruled out by handle. That works
                // only after Sheet() has run: before that m_hSheet is NULL, and AnswerBox could
                // take the sheet for a message box, their captions being equal.
                return h != m_hSheet && ClassName(h) == L"#32770" && (caption.empty() || WindowText(h) == caption);
            });
            hDialog = found.empty() ? NULL : found[0];
            return hDialog != NULL;
        });
        return hDialog;
    }
    // Answers the message box that comes next (captioned with the program's name); its text.
    std::wstring AnswerBox(int nButton) {
        HWND hBox = Dialog(L"Varnolt");
        if (hBox == NULL)
            return L"<no box>";
        // Read before answering, because the controls vanish with the box.
        std::wstring text = BoxText(hBox);
        ::PostMessageW(hBox, WM_COMMAND, static_cast<WPARAM>(nButton), 0);
        // Without this wait the next call of Dialog could find the box that has just been
        // answered.
        WaitFor([&] { return !::IsWindow(hBox); });
        return text;
    }
    // Does what the sheet's Cancel button does. Posted, so it returns before the sheet has closed;
    // call Ended() to wait for the process.
    void Close() { ::PostMessageW(Sheet(), WM_COMMAND, IDCANCEL, 0); }

private:
    HANDLE m_hProcess = NULL;
    DWORD m_dwId = 0;
    HWND m_hSheet = NULL;
};

// Windows copies the text of WM_SETTEXT into the other process, so a pointer from this one is fine
// here.
void SetText(HWND hDialog, int nID, const std::wstring& text) {
    ::SendMessageW(::GetDlgItem(hDialog, nID), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Posted, because a sent click would not return while the handler shows a modal dialog, and the
// test has to answer that dialog itself.
void Click(HWND hDialog, int nID) {
    ::PostMessageW(::GetDlgItem(hDialog, nID), BM_CLICK, 0, 0);
}

// Gives -1 for a file that cannot be opened, which no real page count equals.
int PageCount(const std::wstring& path) {
    TIFF* tif = fixtures::OpenWithLibtiff(path, "r");
    if (tif == NULL)
        return -1;
    int n = TIFFNumberOfDirectories(tif);
    TIFFClose(tif);
    return n;
}

std::vector<uint8_t> FirstPagePixels(const std::wstring& path) {
    TIFF* tif = fixtures::OpenWithLibtiff(path, "r");
    if (tif == NULL)
        return {};
    std::vector<uint8_t> pixels = fixtures::DecodePage(tif);
    TIFFClose(tif);
    return pixels;
}

// Hides the split page in the page-visibility dialog, unticking its row from the keyboard (another
// process's list takes no pointers), and answers the restart question with Yes; that question.
std::wstring HideSplitPageAndRestart(Program& program) {
    Click(program.Sheet(), ID_DISPLAY_SETTINGS);
    HWND hDialog = program.Dialog(L"页面设置");
    if (hDialog == NULL)
        return L"<no dialog>";
    // Home goes to row 0, Down to row 1, the split page, and Space toggles its tick. The keys are
    // sent, so the row's state can be read right afterwards.
    HWND hList = ::GetDlgItem(hDialog, IDC_PAGE_LIST);
    for (UINT nKey : {VK_HOME, VK_DOWN, VK_SPACE})
        ::SendMessageW(hList, WM_KEYDOWN, nKey, 0);
    // In a list view with check boxes state image 1 is the empty box and 2 the ticked one. This
    // message carries no pointer, so it works across processes.
    EXPECT_EQ(::SendMessageW(hList, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK), LRESULT(INDEXTOSTATEIMAGEMASK(1)));
    Click(hDialog, IDOK);
    return program.AnswerBox(IDYES);
}

// Says that the changed settings take effect at the next start and asks whether to restart now. It
// is compared word for word with the box's text.
const wchar_t kRestartQuestion[] = L"您所更改的设置将在下次启动本软件时生效。您现在想重新启动吗？";

class ProgramTest : public ::testing::Test {
protected:
    // The program keeps its log and settings file beside itself, so each test runs a copy in its
    // own folder, not the built one.
    void SetUp() override {
        CString self = AfxGetModulePath();
        std::wstring built(self);
        // Drops the test program's file name; the next line drops its folder as well. With
        // C:\out\tests\T.exe the program is looked for at C:\out\Varnolt.exe.
        built = built.substr(0, built.rfind(L'\\'));
        built = built.substr(0, built.rfind(L'\\') + 1) + L"Varnolt.exe";
        // The blank and the Chinese characters make every run work with such a path.
        m_programFolder = m_folder.Path(L"Varnolt 程序");
        CreateDirectoryW(m_programFolder.c_str(), NULL);
        m_exe = m_programFolder + L"\\Varnolt.exe";
        ASSERT_TRUE(CopyFileW(built.c_str(), m_exe.c_str(), FALSE)) << "build Varnolt.exe first";
    }

    TempFolder m_folder;
    std::wstring m_programFolder, m_exe;
};

} // namespace

TEST_F(ProgramTest, MergeSplitAndDumpThroughThePagesThenStartAgainWithTheSavedSettings) {
    std::wstring scans = m_folder.Path(L"扫描件");
    CreateDirectoryW(scans.c_str(), NULL);
    std::vector<std::wstring> sources;
    for (int i = 1; i <= 3; ++i) {
        fixtures::TiffPage page;
        // Seeds 40, 80 and 120 tell the pages apart, so a wrong page order shows in the pixel
        // comparison after the split.
        page.seed = static_cast<uint8_t>(i * 40);
        sources.push_back(scans + L"\\页" + std::to_wstring(i) + L".tif");
        ASSERT_TRUE(fixtures::WriteTiff(sources.back(), {page}));
    }
    // Sits among the sources to cause an error: the merge has to skip it, log it and still write
    // the other three pages.
    TempFolder::WriteBytes(scans + L"\\坏.tif", "not an image at all");
    std::wstring merged = m_folder.Path(L"合并.tif"), pages = m_folder.Path(L"拆分"), dump = m_folder.Path(L"结构.txt");
    const std::wstring logPath = m_programFolder + L"\\Varnolt_log.txt";

    {
        // Lives in its own block, so the first process is gone before the second run starts.
        Program program(m_exe);
        ASSERT_TRUE(program.Started());
        ASSERT_NE(program.Sheet(), nullptr) << "no sheet";

        HWND hMerge = program.Page(0);
        SetText(hMerge, IDC_SOURCE, scans);
        SetText(hMerge, IDC_OUTPUT, merged);
        Click(hMerge, IDC_START);
        // The box says the conversion is finished and asks whether to look at the error log.
        EXPECT_EQ(program.AnswerBox(IDNO), L"转换完毕。您想查看错误记录吗？");
        EXPECT_EQ(PageCount(merged), 3);
        std::string log = TempFolder::ReadBytes(logPath);
        // FF FE is the byte order mark of UTF-16 little endian, so the names below are searched as
        // UTF-16 bytes.
        EXPECT_EQ(log.substr(0, 2), "\xFF\xFE");
        EXPECT_NE(log.find(Utf16Bytes(L"坏.tif\t")), std::string::npos);
        EXPECT_EQ(log.find(Utf16Bytes(L"页1.tif")), std::string::npos);

        // Works on the file the merge has just written, as the dump does later, so the merge has
        // to come first.
        HWND hSplit = program.Page(1);
        SetText(hSplit, IDC_SOURCE, merged);
        SetText(hSplit, IDC_SPLIT_DIGITS, L"3");
        SetText(hSplit, IDC_OUTPUT, pages);
        Click(hSplit, IDC_START);
        std::wstring splitMessage = program.AnswerBox(IDOK);
        EXPECT_NE(splitMessage, L"<no box>");
        for (int i = 1; i <= 3; ++i) {
            WCHAR szName[16];
            // Three digits were asked for above, so page 2 is expected in \002.tif.
            wsprintfW(szName, L"\\%03d.tif", i);
            EXPECT_EQ(PageCount(pages + szName), 1) << szName;
            // Pixels of a file that cannot be opened come back empty; the page count checked just
            // before shows that the split file opens.
            EXPECT_EQ(FirstPagePixels(pages + szName), FirstPagePixels(sources[i - 1])) << szName;
        }

        HWND hDump = program.Page(2);
        SetText(hDump, IDC_DUMP_SOURCE, merged);
        SetText(hDump, IDC_OUTPUT, dump);
        Click(hDump, IDC_START);
        EXPECT_EQ(program.AnswerBox(IDOK), L"导出完成。");

        program.Close();
        // The settings file is read after the process has ended, so anything written while closing
        // is in it.
        ASSERT_TRUE(program.Ended()) << "the process ends when the sheet closes";
        EXPECT_EQ(program.ExitCode(), 0u);
    }

    std::string dumpText = TempFolder::ReadBytes(dump);
    size_t nDirectories = 0;
    // libtiff begins the printout of each directory with this heading, so three pages make three
    // hits. The search is for single bytes and would find nothing in UTF-16 text.
    for (size_t at = dumpText.find("TIFF Directory"); at != std::string::npos;
         at = dumpText.find("TIFF Directory", at + 1))
        ++nDirectories;
    EXPECT_EQ(nDirectories, 3u);

    // The split found nothing to log, so the merge's log is still there.
    EXPECT_NE(TempFolder::ReadBytes(logPath).find(Utf16Bytes(L"坏.tif\t")), std::string::npos);

    std::string ini = TempFolder::ReadBytes(m_programFolder + L"\\Varnolt.ini");
    EXPECT_EQ(ini.substr(0, 2), "\xFF\xFE") << "the settings file is UTF-16";
    EXPECT_NE(ini.find(Utf16Bytes(L"[ParaBlock]")), std::string::npos);
    EXPECT_NE(ini.find(Utf16Bytes(L"PARA_SPLIT_DIGITS=3")), std::string::npos);

    // Starts the same copy, so it finds the settings file the first run left beside it.
    Program second(m_exe);
    ASSERT_NE(second.Sheet(), nullptr);
    HWND hSplit = second.Page(1);
    WCHAR szDigits[16] = L"";
    ::SendMessageW(::GetDlgItem(hSplit, IDC_SPLIT_DIGITS), WM_GETTEXT, 16, reinterpret_cast<LPARAM>(szDigits));
    EXPECT_STREQ(szDigits, L"3") << "the second run starts with the saved settings";
    second.Close();
    EXPECT_TRUE(second.Ended());
}

TEST_F(ProgramTest, DisplaySettingsRestartTheProgramWithTheNewChoice) {
    Program program(m_exe);
    ASSERT_NE(program.Sheet(), nullptr);
    EXPECT_EQ(program.TabCount(), 3);
    EXPECT_EQ(HideSplitPageAndRestart(program), kRestartQuestion);
    // Waits for the old process to go before looking for the new one.
    ASSERT_TRUE(program.Ended()) << "the old instance closes after starting the new one";

    DWORD dwNewId = 0;
    ASSERT_TRUE(WaitFor([&] {
        // The new instance is started by the program and not by the test, so it can be found only
        // through its window.
        dwNewId = SheetProcessOtherThan(program.Id());
        return dwNewId != 0;
    })) << "no new instance";
    // Taking it over by id lets the destructor end it if a check below fails.
    Program restarted(dwNewId);
    EXPECT_EQ(restarted.TabCount(), 2) << "the split page is hidden after the restart";
    restarted.Close();
    EXPECT_TRUE(restarted.Ended());

    std::string ini = TempFolder::ReadBytes(m_programFolder + L"\\Varnolt.ini");
    EXPECT_NE(ini.find(Utf16Bytes(L"Page_146=1")), std::string::npos);
}

TEST_F(ProgramTest, ARestartWhoseProcessCannotStartSaysSoAndTheSheetCloses) {
    Program program(m_exe);
    ASSERT_NE(program.Sheet(), nullptr);
    // The running program's file moves away: the new instance has nothing to start from.
    ASSERT_TRUE(::MoveFileW(m_exe.c_str(), (m_exe + L".moved").c_str()));
    EXPECT_EQ(HideSplitPageAndRestart(program), kRestartQuestion);
    // The box says that the restart failed and asks the user to run the program again after
    // leaving it.
    EXPECT_EQ(program.AnswerBox(IDOK), L"由于种种原因，重新启动失败，请在退出后重新运行本软件。");
    ASSERT_TRUE(program.Ended()) << "the sheet closes all the same";
    EXPECT_EQ(SheetProcessOtherThan(program.Id()), 0u);
    std::string ini = TempFolder::ReadBytes(m_programFolder + L"\\Varnolt.ini");
    EXPECT_NE(ini.find(Utf16Bytes(L"Page_146=1")), std::string::npos) << "the new choice is in the file";
}
