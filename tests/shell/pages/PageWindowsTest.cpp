// The three pages as a user meets them: real page windows in a real property sheet under Wine,
// driven by window messages from inside the sheet's modal loop; the program's message boxes are
// real ones, caught as they open, read and answered.
#include "shell/pages/DlgDump.h"
#include "shell/pages/DlgMergeFile.h"
#include "shell/pages/DlgSplit.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/CmdTarget.h"
#include "framework/PropertySheet.h"
#include "res/resource.h"
#include "services/ErrorLog.h"
#include "shell/jobs/MergeSort.h"
#include "tests/engine/MergeSplitTestFiles.h"
#include "tests/services/ShellRecorder.h"
#include "tests/shell/jobs/PageTestSupport.h"
#include "tests/shell/ShellWindowTestSupport.h"
#include "tests/support/TiffFixtures.h"

using fixtures::TempFolder;
using mergesplit::LogInFolder;
using mergesplit::TiffReader;
using pagetest::SettingsInFile;

namespace {

// The order of the AddPage calls gives the page numbers used by RunSheet: 0 merge, 1 split, 2
// dump.
class CTestSheet : public CPropertySheet {
public:
    CTestSheet() : CPropertySheet(L"Varnolt") {
        AddPage(&m_merge);
        AddPage(&m_split);
        AddPage(&m_dump);
    }
    CDlgMergeFile m_merge;
    CDlgSplit m_split;
    CDlgDump m_dump;
};

// Cuts texts at 1023 characters; a control that does not exist gives an empty string.
std::wstring Text(HWND hWnd) {
    wchar_t text[1024] = L"";
    GetWindowTextW(hWnd, text, 1024);
    return text;
}

std::wstring ItemText(HWND hDialog, int nID) {
    return Text(GetDlgItem(hDialog, nID));
}

void SetItemText(HWND hDialog, int nID, const std::wstring& text) {
    SendMessageW(GetDlgItem(hDialog, nID), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Sent, not posted: the call returns after the button's handler has finished, including any
// message box it opened. The line after a Click can therefore read the result.
void Click(HWND hDialog, int nID) {
    SendMessageW(GetDlgItem(hDialog, nID), BM_CLICK, 0, 0);
}

// A shell drop of one file on the window, as the shell delivers it (WM_DROPFILES with an HDROP).
void DropFile(HWND hWnd, const std::wstring& path) {
    SendMessageW(hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(shelltest::MakeDropFiles({path})), 0);
}

// The texts set on one window and its paints, in the order it receives them ("text: ...", "paint").
class LabelRecorder {
public:
    // The state is static because a hook procedure gets no pointer to an object, so one recorder
    // can be in use at a time. Events from an earlier one are cleared here.
    explicit LabelRecorder(HWND hLabel) {
        s_hLabel = hLabel;
        s_events.clear();
        m_hHook = SetWindowsHookExW(WH_CALLWNDPROC, &Record, NULL, GetCurrentThreadId());
    }
    ~LabelRecorder() { UnhookWindowsHookEx(m_hHook); }
    LabelRecorder(const LabelRecorder&) = delete;
    LabelRecorder& operator=(const LabelRecorder&) = delete;

    static std::vector<std::wstring>& Events() { return s_events; }

private:
    // This hook sees messages sent to a window, before the window handles them. A paint taken from
    // the queue and dispatched does not pass here, so a recorded "paint" was forced at once.
    static LRESULT CALLBACK Record(int nCode, WPARAM wParam, LPARAM lParam) {
        const CWPSTRUCT* pMsg = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (nCode == HC_ACTION && pMsg->hwnd == s_hLabel) {
            if (pMsg->message == WM_SETTEXT)
                s_events.push_back(std::wstring(L"text: ") + reinterpret_cast<LPCWSTR>(pMsg->lParam));
            else if (pMsg->message == WM_PAINT)
                s_events.push_back(L"paint");
        }
        // Passed on in every case, so that other hooks of the thread still see the message.
        return CallNextHookEx(NULL, nCode, wParam, lParam);
    }
    static inline HWND s_hLabel = NULL;
    static inline std::vector<std::wstring> s_events;
    HHOOK m_hHook;
};

// m_folder is declared first because the log and the settings are both placed inside it. The hook
// and timer callbacks are static and reach the running test through s_pTest, which is set while
// RunSheet is at work.
class PageWindowsTest : public ::testing::Test {
protected:
    PageWindowsTest() : m_log(m_folder), m_settings(m_folder.Path(L"varnolt.ini")) {}

    // Runs the sheet modally with the page nPage shown: act runs inside the sheet's modal loop with
    // the page's window, then the sheet is closed. Every window that opens meanwhile (a message
    // box, or for m_dialogAction a dialog of the page's own) is caught as it is activated and
    // handled from a timer of its own, inside its own modal loop.
    void RunSheet(int nPage, std::function<void(HWND)> act) {
        CTestSheet sheet;
        sheet.m_psh.nStartPage = nPage;
        m_pSheet = &sheet;
        m_act = std::move(act);
        s_pTest = this;
        // In place before DoModal, so that no activation is missed; limited to this thread.
        HHOOK hHook = SetWindowsHookExW(WH_CBT, &CatchActivation, NULL, GetCurrentThreadId());
        // A timer without a window is served by whichever message loop runs on the thread, here
        // the sheet's, which does not start until DoModal.
        m_nStartTimer = SetTimer(NULL, 0, 10, &StartAct);
        sheet.DoModal();
        // Still set if the sheet ended before act could run.
        if (m_nStartTimer != 0)
            KillTimer(NULL, m_nStartTimer);
        UnhookWindowsHookEx(hHook);
        s_pTest = nullptr;
        m_pSheet = nullptr;
    }

    // Fires every 10 ms until the sheet has a window; the early return leaves the timer running
    // for another try.
    static void CALLBACK StartAct(HWND, UINT, UINT_PTR, DWORD) {
        PageWindowsTest* pTest = s_pTest;
        if (pTest == nullptr || pTest->m_pSheet == nullptr || pTest->m_pSheet->m_hWnd == NULL)
            return;
        // Stopped before act runs: act may open message boxes, and their loops would serve this
        // timer and enter here again.
        KillTimer(NULL, pTest->m_nStartTimer);
        pTest->m_nStartTimer = 0;
        HWND hSheet = pTest->m_pSheet->m_hWnd;
        auto act = std::move(pTest->m_act);
        act(reinterpret_cast<HWND>(SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0)));
        // Posted, so the sheet closes after this callback has returned. Cancelling also closes the
        // pages, and that is when they save their settings.
        PostMessageW(hSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    }

    static LRESULT CALLBACK CatchActivation(int nCode, WPARAM wParam, LPARAM lParam) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        // A window is activated more than once in its life; the insert succeeds the first time, so
        // each handle is handled once. The work waits for a timer because a window is still being
        // opened when this hook runs.
        if (nCode == HCBT_ACTIVATE && s_pTest != nullptr && hWnd != NULL && s_pTest->m_caught.insert(hWnd).second)
            SetTimer(hWnd, 1, 0, &HandleWindow);
        return CallNextHookEx(NULL, nCode, wParam, lParam);
    }

    static void CALLBACK HandleWindow(HWND hWnd, UINT, UINT_PTR nId, DWORD) {
        KillTimer(hWnd, nId);
        PageWindowsTest* pTest = s_pTest;
        // The sheet's own activation is caught as well and must not be answered like a message
        // box.
        if (pTest == nullptr || pTest->m_pSheet == nullptr || hWnd == pTest->m_pSheet->m_hWnd)
            return;
        if (pTest->m_dialogAction) {
            auto action = std::move(pTest->m_dialogAction);
            // Cleared before the call, so that a box opened by the action is answered in the usual
            // way, and an action serves a single window.
            pTest->m_dialogAction = nullptr;
            action(hWnd);
            return;
        }
        // Control 0xFFFF of a message box holds its text. The box is read before it is answered,
        // since the answer closes it.
        pTest->m_boxes.push_back(Text(GetDlgItem(hWnd, 0xFFFF)));
        pTest->m_captions.push_back(Text(hWnd));
        // A box with a Yes button gets the test's answer, IDNO unless the test changes it; other
        // boxes get OK.
        int answer = GetDlgItem(hWnd, IDYES) != NULL ? pTest->m_answer : IDOK;
        PostMessageW(hWnd, WM_COMMAND, answer, 0);
    }

    TempFolder m_folder;
    LogInFolder m_log;
    SettingsInFile m_settings;
    std::vector<std::wstring> m_boxes;
    std::vector<std::wstring> m_captions;
    int m_answer = IDNO;
    std::function<void(HWND)> m_dialogAction; // for the next window that opens
    CTestSheet* m_pSheet = nullptr;
    std::function<void(HWND)> m_act;
    UINT_PTR m_nStartTimer = 0;
    std::set<HWND> m_caught;
    static inline PageWindowsTest* s_pTest = nullptr;
};

// The seeds are 3, 8, 13 and so on, different for each page of these short files.
std::vector<fixtures::TiffPage> Pages(int count) {
    std::vector<fixtures::TiffPage> pages(count);
    for (int i = 0; i < count; ++i) {
        pages[i].width = 20;
        pages[i].length = 10;
        pages[i].seed = static_cast<uint8_t>(i * 5 + 3);
    }
    return pages;
}

} // namespace

// Settings, drop, merge and saving in one pass. The controls are read into locals inside the
// lambda, because the windows are gone when RunSheet returns.
TEST_F(PageWindowsTest, MergePageMergesADroppedFolderAndShowsItsDefaults) {
    std::wstring source = m_folder.Path(L"scan");
    CreateDirectoryW(source.c_str(), NULL);
    // Names chosen to tell the sort modes apart: by letters p10 comes before p2, by trailing
    // number it comes last.
    for (const wchar_t* name : {L"p10.tif", L"p2.tif", L"p1.tif"})
        ASSERT_TRUE(fixtures::WriteTiff(source + L"\\" + name, Pages(1)));
    ASSERT_TRUE(fixtures::WriteFileBytes(source + L"\\p3.jpg", fixtures::MakeJpegStream(16, 16, 3)));

    std::vector<std::wstring> combo;
    std::wstring output, progress;
    int sortIndex = -1;
    BOOL limitChecked = TRUE;
    std::wstring perPart;
    std::vector<std::wstring> labelEvents;
    RunSheet(0, [&](HWND hPage) {
        HWND hSort = GetDlgItem(hPage, IDC_SORT_MODE);
        for (int i = 0; i < SendMessageW(hSort, CB_GETCOUNT, 0, 0); ++i) {
            wchar_t item[64] = L"";
            SendMessageW(hSort, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            combo.push_back(item);
        }
        sortIndex = static_cast<int>(SendMessageW(hSort, CB_GETCURSEL, 0, 0));
        limitChecked = IsDlgButtonChecked(hPage, IDC_LIMIT_FILES);
        perPart = ItemText(hPage, IDC_FILES_PER_PART);

        DropFile(GetDlgItem(hPage, IDC_SOURCE), source);
        output = ItemText(hPage, IDC_OUTPUT);
        // Setting the selection by message sends the page no change notice, so the page has to
        // read the combo box itself when Start is clicked.
        SendMessageW(hSort, CB_SETCURSEL, SORT_TRAILING_NUMBER, 0);
        Click(hPage, IDC_ADD_JPG);
        // Started after the drop and the settings, so the list holds the events of the merge
        // alone.
        LabelRecorder label(GetDlgItem(hPage, IDC_PROGRESS));
        Click(hPage, IDC_START);
        progress = ItemText(hPage, IDC_PROGRESS);
        labelEvents = label.Events();
    });

    EXPECT_EQ(combo, (std::vector<std::wstring>{L"不排序", L"按字母顺序", L"按结尾数字", L"按超星顺序"}));
    EXPECT_EQ(sortIndex, SORT_ALPHA);
    EXPECT_FALSE(limitChecked);
    EXPECT_EQ(perPart, L"100");
    EXPECT_EQ(output, source + L".tif");
    EXPECT_EQ(m_boxes, std::vector<std::wstring>{L"合并完成。"});
    EXPECT_EQ(progress, L"");
    // The label repaints at every text, while the merge still holds the window thread.
    std::vector<std::wstring> expected;
    // The files by trailing number, with p3.jpg between the TIFFs, then the empty text that clears
    // the label. A path without its "paint" would mean that the user does not see it until the
    // merge ends.
    for (std::wstring text : {std::wstring(L"创建文件列表..."), source + L"\\p1.tif", source + L"\\p2.tif",
                              source + L"\\p3.jpg", source + L"\\p10.tif", std::wstring()}) {
        expected.push_back(L"text: " + text);
        expected.push_back(L"paint");
    }
    EXPECT_EQ(labelEvents, expected);
    TiffReader merged(source + L".tif");
    ASSERT_EQ(merged.PageCount(), 4);
    // Pages count from 0, so page 2 is p3.jpg, carried over as JPEG, and page 3 is p10.tif, stored
    // uncompressed.
    ASSERT_TRUE(merged.Page(2));
    EXPECT_EQ(merged.U16(TIFFTAG_COMPRESSION), COMPRESSION_JPEG); // p1, p2, p3.jpg, p10
    ASSERT_TRUE(merged.Page(3));
    EXPECT_EQ(merged.U16(TIFFTAG_COMPRESSION), COMPRESSION_NONE);
    // The changed settings are written when the page closes, and only those.
    EXPECT_EQ(m_settings.Stored(L"PARA_MERGE_SORT"), L"2");
    EXPECT_EQ(m_settings.Stored(L"PARA_MERGE_ADD_JPG"), L"1");
    EXPECT_EQ(m_settings.Stored(L"PARA_MERGE_LIMIT_PAGE_N"), L"<absent>");
    EXPECT_EQ(m_settings.Stored(L"PARA_SPLIT_DIGITS"), L"<absent>");
}

// The empty count field is refused at each Start, at View and at closing, while the two drops do
// not read it. After a refusal the count is still 1, which is why the range message follows the
// second Start.
TEST_F(PageWindowsTest, MergePageShowsItsChecksAndTheFrameworksRefusalInOrder) {
    RunSheet(0, [&](HWND hPage) {
        Click(hPage, IDC_LIMIT_FILES);
        SetItemText(hPage, IDC_FILES_PER_PART, L"1");
        Click(hPage, IDC_START);
        SetItemText(hPage, IDC_FILES_PER_PART, L""); // refused: N keeps its value, the action goes on
        Click(hPage, IDC_START);
        Click(hPage, IDC_VIEW_OUTPUT);
        DropFile(GetDlgItem(hPage, IDC_OUTPUT), m_folder.Root());
        DropFile(GetDlgItem(hPage, IDC_SOURCE), m_folder.Path(L"varnolt.ini"));
    });
    EXPECT_EQ(m_boxes,
              (std::vector<std::wstring>{
                  L"文件数限制范围为2～10000，请更正。", L"请键入一个整数。", L"文件数限制范围为2～10000，请更正。",
                  L"请键入一个整数。", L"请先选择需要查看的文件。", L"请选择一个有效的TIFF文件。",
                  L"请选择一个有效的文件夹。", L"请键入一个整数。"})); // the field is still refused as the page closes
    for (const std::wstring& caption : m_captions)
        EXPECT_EQ(caption, L"shell_tests");
}

// One readable file and one that is no TIFF: the merge keeps the first, logs the second and asks
// instead of reporting a clean finish.
TEST_F(PageWindowsTest, MergePageAsksAboutTheLogAndOpensItOnYes) {
    std::wstring source = m_folder.Path(L"scan");
    CreateDirectoryW(source.c_str(), NULL);
    ASSERT_TRUE(fixtures::WriteTiff(source + L"\\a.tif", Pages(1)));
    ASSERT_TRUE(fixtures::WriteFileBytes(source + L"\\b.tif", {'n', 'o', 'p', 'e'}));
    m_answer = IDYES;
    ShellRecorder shell;
    RunSheet(0, [&](HWND hPage) {
        // The path travels as a bare pointer, so the message has to be sent: the string stays
        // alive until the page has dealt with it.
        SendMessageW(hPage, WM_FILE_DROPPED, reinterpret_cast<WPARAM>(source.c_str()), 0); // dropped on the sheet
        // The folder "out" does not exist yet; the merge has to create it.
        SetItemText(hPage, IDC_OUTPUT, m_folder.Path(L"out\\book.tif"));
        Click(hPage, IDC_START);
        Click(hPage, IDC_VIEW_LOG);
    });
    EXPECT_EQ(m_boxes, std::vector<std::wstring>{L"转换完毕。您想查看错误记录吗？"});
    EXPECT_EQ(m_log.Text(), source + L"\\b.tif\t文件类型无法识别\r\n");
    ASSERT_EQ(ShellRecorder::Calls().size(), 2u); // Yes, then the log button
    // Both ways to the log, the answer Yes and the button, open the same file.
    EXPECT_EQ(ShellRecorder::Calls()[0].file, std::wstring(g_ErrorLog.m_szPath));
    EXPECT_EQ(ShellRecorder::Calls()[1].file, std::wstring(g_ErrorLog.m_szPath));
    EXPECT_EQ(TiffReader(m_folder.Path(L"out\\book.tif")).PageCount(), 1);
}

TEST_F(PageWindowsTest, SplitPageSplitsASourceDroppedOnTheSheet) {
    std::wstring source = m_folder.Path(L"book.tif");
    ASSERT_TRUE(fixtures::WriteTiff(source, Pages(3)));
    std::wstring folder, digits, counter, progress, pasted;
    int mode = -1;
    // Needed for the clipboard call inside the sheet, and balanced by OleUninitialize after it.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(NULL)));
    std::vector<std::wstring> combo;
    RunSheet(1, [&](HWND hPage) {
        HWND hMode = GetDlgItem(hPage, IDC_SPLIT_JPEG_MODE);
        for (int i = 0; i < SendMessageW(hMode, CB_GETCOUNT, 0, 0); ++i) {
            wchar_t item[64] = L"";
            SendMessageW(hMode, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            combo.push_back(item);
        }
        mode = static_cast<int>(SendMessageW(hMode, CB_GETCURSEL, 0, 0));
        digits = ItemText(hPage, IDC_SPLIT_DIGITS);
        // Pasted into the source edit from the clipboard's file list (the test starts OLE for it).
        shelltest::SetClipboardFiles(hPage, {source});
        shelltest::SendCtrlKey(GetDlgItem(hPage, IDC_SOURCE), 'V');
        pasted = ItemText(hPage, IDC_SOURCE);
        folder = ItemText(hPage, IDC_OUTPUT);
        SetItemText(hPage, IDC_SPLIT_DIGITS, L"2");
        Click(hPage, IDC_START);
        // Read before the second Start, so that these values belong to the finished split.
        counter = ItemText(hPage, IDC_SPLIT_COUNTER);
        progress = ItemText(hPage, IDC_PROGRESS);
        // Out of range: Start refuses it, yet the field keeps the 9, and it is what gets saved
        // when the page closes.
        SetItemText(hPage, IDC_SPLIT_DIGITS, L"9");
        Click(hPage, IDC_START);
        // A file where a folder is wanted, then a folder where a TIFF is wanted; both are refused
        // with a message.
        DropFile(GetDlgItem(hPage, IDC_OUTPUT), source);
        DropFile(GetDlgItem(hPage, IDC_SOURCE), m_folder.Root());
        SetItemText(hPage, IDC_OUTPUT, m_folder.Path(L"none"));
        Click(hPage, IDC_VIEW_OUTPUT);
    });
    EXPECT_EQ(combo, (std::vector<std::wstring>{L"合并成单一图像", L"存为JPG文件", L"保持原样"}));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(digits, L"6");
    OleUninitialize();
    EXPECT_EQ(pasted, source);
    EXPECT_EQ(folder, m_folder.Path(L"book"));
    EXPECT_EQ(counter, L"3/3");
    EXPECT_EQ(progress, L"");
    EXPECT_EQ(m_boxes, (std::vector<std::wstring>{L"拆分完成。", L"文件名位数必须在0到8之间，请更正。",
                                                  L"请选择一个有效的文件夹。", L"请选择一个有效的TIFF文件。",
                                                  L"抱歉，此文件夹不存在或尚未创建。"}));
    for (int i = 1; i <= 3; ++i) {
        // Two digits were set, so page 1 is 01.tif; the source page index is one lower.
        TiffReader page(m_folder.Path(L"book\\0" + std::to_wstring(i) + L".tif"));
        TiffReader original(source);
        ASSERT_TRUE(original.Page(i - 1));
        EXPECT_EQ(fixtures::DecodePage(page.Get()), fixtures::DecodePage(original.Get()));
    }
    EXPECT_EQ(m_settings.Stored(L"PARA_SPLIT_DIGITS"), L"9"); // saved as typed, clamped when loaded
    EXPECT_EQ(m_settings.Stored(L"PARA_SPLIT_JPG2JPG"), L"<absent>");
}

// A good export, then three refusals: a result file that is not .txt, no result file at Start, and
// no file to view. The shell is called once, for the export that succeeded.
TEST_F(PageWindowsTest, DumpPageWritesTheTextAndOpensIt) {
    std::wstring source = m_folder.Path(L"book.tif");
    ASSERT_TRUE(fixtures::WriteTiff(source, Pages(2)));
    ShellRecorder shell;
    std::wstring result;
    RunSheet(2, [&](HWND hPage) {
        DropFile(GetDlgItem(hPage, IDC_DUMP_SOURCE), source);
        result = ItemText(hPage, IDC_OUTPUT);
        Click(hPage, IDC_START);
        DropFile(GetDlgItem(hPage, IDC_OUTPUT), source);
        SetItemText(hPage, IDC_OUTPUT, L"");
        Click(hPage, IDC_START);
        Click(hPage, IDC_VIEW_OUTPUT);
    });
    EXPECT_EQ(result, m_folder.Path(L"book.txt"));
    EXPECT_EQ(m_boxes, (std::vector<std::wstring>{L"导出完成。", L"请选择一个有效的.txt文件。", L"请先选择结果文件。",
                                                  L"请先选择需要查看的文件。"}));
    std::vector<uint8_t> text = fixtures::ReadFileBytes(m_folder.Path(L"book.txt"));
    // The second directory appears in the text, so the dump went past the first page.
    EXPECT_NE(std::string(text.begin(), text.end()).find("Page 2 TIFF Directory"), std::string::npos);
    ASSERT_EQ(ShellRecorder::Calls().size(), 1u);
    EXPECT_EQ(ShellRecorder::Calls()[0].file, m_folder.Path(L"book.txt"));
}

// How the label paints with its flags is the label's own test; here, that the pages' control 1007
// is that label with path ellipsis on.
TEST_F(PageWindowsTest, MergeAndSplitProgressLabelsCutALongPathInItsMiddle) {
    for (int nPage : {0, 1}) {
        UINT nFlags = 0;
        RunSheet(nPage, [&](HWND hPage) {
            // FromHandlePermanent finds a window object the page has attached to the control and
            // makes no temporary one. A plain static control would give null here.
            auto* pLabel = dynamic_cast<CEllipsisStatic*>(CWnd::FromHandlePermanent(GetDlgItem(hPage, IDC_PROGRESS)));
            // A failed ASSERT leaves this lambda alone; the sheet still closes, and nFlags stays 0
            // and fails the check below.
            ASSERT_NE(pLabel, nullptr) << "the progress label paints itself";
            nFlags = pLabel->DrawFlags();
        });
        // The mask takes both ellipsis flags, so the check also fails if the end ellipsis is set
        // next to the path ellipsis.
        EXPECT_EQ(nFlags & (DT_PATH_ELLIPSIS | DT_END_ELLIPSIS), static_cast<UINT>(DT_PATH_ELLIPSIS)) << nPage;
    }
}

// Types a name into the file dialog's name box (the newer dialog's combo box, else the older one's
// edit) and presses OK.
void ChooseFileName(HWND hDialog, const std::wstring& name) {
    HWND hName = GetDlgItem(hDialog, 1148);
    if (hName == NULL)
        hName = GetDlgItem(hDialog, 1152);
    SetWindowTextW(hName, name.c_str());
    SendMessageW(GetDlgItem(hDialog, IDOK), BM_CLICK, 0, 0);
}

// Each action is set before the click that opens its dialog. Click returns when the dialog has
// closed, so the edits can be read on the next line.
TEST_F(PageWindowsTest, DumpPageTakesThePathsChosenInTheFileDialogs) {
    std::wstring source = m_folder.Path(L"扫描.tif");
    ASSERT_TRUE(fixtures::WriteTiff(source, Pages(1)));
    std::wstring chosenSource, proposed, chosenResult;
    std::vector<std::wstring> titles;
    RunSheet(2, [&](HWND hPage) {
        m_dialogAction = [&](HWND hDialog) {
            titles.push_back(Text(hDialog));
            ChooseFileName(hDialog, source);
        };
        Click(hPage, IDC_BROWSE_SOURCE);
        chosenSource = ItemText(hPage, IDC_DUMP_SOURCE);
        proposed = ItemText(hPage, IDC_OUTPUT);
        // Set anew, because the first dialog used up the action. The chosen file does not exist,
        // so the save dialog has no overwriting to ask about.
        m_dialogAction = [&](HWND hDialog) {
            titles.push_back(Text(hDialog));
            ChooseFileName(hDialog, m_folder.Path(L"结构.txt"));
        };
        Click(hPage, IDC_BROWSE_OUTPUT);
        chosenResult = ItemText(hPage, IDC_OUTPUT);
    });
    EXPECT_EQ(chosenSource, source);
    // Choosing a source proposes a result file beside it; the second dialog then replaces that
    // proposal.
    EXPECT_EQ(proposed, m_folder.Path(L"扫描.txt"));
    EXPECT_EQ(chosenResult, m_folder.Path(L"结构.txt"));
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"选择文件", L"选择文件"})); // the open and the save dialog
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(PageWindowsTest, AFatalJpegErrorEndsTheMergeWithItsTextTheOutputClosedAndTheCursorBack) {
    std::wstring source = m_folder.Path(L"scan");
    CreateDirectoryW(source.c_str(), NULL);
    ASSERT_TRUE(fixtures::WriteTiff(source + L"\\a.tif", Pages(1)));
    // A JPEG that breaks off inside its first segment: the length bytes 0x00 0x10 announce 16
    // bytes, themselves included, but the file ends after "JFIF", six bytes in.
    ASSERT_TRUE(fixtures::WriteFileBytes(source + L"\\b.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}));
    int waitCount = -1;
    RunSheet(0, [&](HWND hPage) {
        DropFile(GetDlgItem(hPage, IDC_SOURCE), source);
        Click(hPage, IDC_ADD_JPG);
        Click(hPage, IDC_START);
        // Reached because the error does not escape the click. The count must be back at 0, or the
        // wait cursor would stay on after the failed merge.
        waitCount = AfxGetWaitCursorCount();
    });
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_FALSE(m_boxes[0].empty()); // the JPEG library's own text
    EXPECT_NE(m_boxes[0], L"合并完成。");
    EXPECT_EQ(waitCount, 0);
    // The file opens and holds the page of a.tif, so the output was completed properly although
    // the merge stopped at b.jpg.
    EXPECT_EQ(TiffReader(source + L".tif").PageCount(), 1); // closed, with the page added before
}
