/*
 * Runs whole merges in a temporary folder and judges them by the page count of the outputs, the
 * text of the error log and the events shown on the page. The fixture points the log and the
 * settings at that folder before the job loads its settings, so a test starts from defaults and
 * changes just the fields it needs. Inputs are written to the source folder, Start does the work,
 * and the progress texts reveal which files were taken and in what order. A failing input is
 * expected as a log line while the merge goes on, whereas an output that cannot be created ends
 * it.
 */
#include "shell/jobs/MergeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "framework/Exception.h"
#include "services/ErrorLog.h"
#include "shell/jobs/MergeSort.h"
#include "tests/engine/MergeSplitTestFiles.h"
#include "tests/services/ShellRecorder.h"
#include "tests/shell/jobs/PageTestSupport.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TiffFixtures.h"

using fixtures::TempFolder;
using mergesplit::LogInFolder;
using mergesplit::TiffReader;
using pagetest::PageUiRecorder;
using pagetest::SettingsInFile;

namespace {

// Small pages keep merges of hundreds of files quick; the tests count pages and do not compare
// their pixels.
fixtures::TiffPage Page(uint8_t seed) {
    fixtures::TiffPage page;
    page.width = 16;
    page.length = 8;
    page.seed = seed;
    return page;
}

// Declaration order matters: m_log and m_settings take their place from m_folder in the
// initializer list, and members are built in the order declared, whatever the list says.
class MergeJobTest : public ::testing::Test {
protected:
    MergeJobTest() : m_log(m_folder), m_settings(m_folder.Path(L"varnolt.ini")) {
        m_source = m_folder.Path(L"scan");
        CreateDirectoryW(m_source.c_str(), NULL);
        // Must come after m_settings is in place, so that the values are read from the test's own
        // ini file. That file does not exist yet, which gives the defaults.
        m_job.LoadSettings();
        m_job.m_strSource = m_source.c_str();
        // The folder "out" is not created here: the merge has to make it. A test that needs
        // something inside it beforehand creates it itself.
        m_job.m_strOutput = m_folder.Path(L"out\\book.tif").c_str();
    }

    std::wstring Input(const std::wstring& name) const { return m_source + L"\\" + name; }
    // Writing under an existing name replaces that file, which some tests use to restore an input.
    // The ASSERT leaves just this helper when it fails; the calling test runs on.
    void AddTiff(const std::wstring& name, int pageCount = 1) {
        std::vector<fixtures::TiffPage> pages;
        for (int i = 0; i < pageCount; ++i)
            pages.push_back(Page(static_cast<uint8_t>(i + name.size())));
        ASSERT_TRUE(fixtures::WriteTiff(Input(name), pages));
    }
    void AddTiffs(int count) {
        for (int i = 1; i <= count; ++i) {
            wchar_t name[32];
            // Zero padding makes alphabetical order equal numeric order (p0002 before p0010), so
            // it is known which files land in which part.
            swprintf(name, 32, L"p%04d.tif", i);
            AddTiff(name);
        }
    }
    void AddBytes(const std::wstring& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(fixtures::WriteFileBytes(Input(name), bytes));
    }
    int PagesOf(const std::wstring& path) const { return TiffReader(path).PageCount(); }
    // The texts come without their "progress: " prefix, in the order shown: the list-building
    // text, one path per input, then an empty text that clears the line.
    std::vector<std::wstring> Progress() const { return m_ui.Texts(L"progress: "); }

    TempFolder m_folder;
    LogInFolder m_log;
    SettingsInFile m_settings;
    std::wstring m_source;
    CMergeJob m_job;
    PageUiRecorder m_ui;
    std::unique_ptr<ShellRecorder> m_shell; // from the final message on, where a test needs it
};

} // namespace

// Several rows are wrong in more than one way, and the message shows which check wins: the limit's
// range first, then an empty source, a missing source, and last the output. Row three has 1 file
// per part but passes the range check because the limit is off.
TEST_F(MergeJobTest, ChecksComeInOrderAndChangeNothing) {
    AddTiff(L"a.tif");
    // An entry from before the merge: refused starts must leave it, since the log is emptied only
    // once the checks have passed.
    ASSERT_TRUE(LogError(L"X:\\earlier.tif", ERRLOG_ADD_FAILED));
    struct Case {
        BOOL limit;
        int perPart;
        const wchar_t* source;
        const wchar_t* output;
        const wchar_t* message;
    } cases[] = {
        {TRUE, 1, L"", L"", L"文件数限制范围为2～10000，请更正。"},
        {TRUE, 10001, L"", L"", L"文件数限制范围为2～10000，请更正。"},
        {FALSE, 1, L"", L"", L"请先选择需要处理的TIFF文件所在文件夹。"},
        {TRUE, 2, L"", L"", L"请先选择需要处理的TIFF文件所在文件夹。"},
        {FALSE, 0, L"missing", L"", L"原先选择的TIFF文件夹已经不存在，请重新选择。"},
        {FALSE, 0, L"file", L"", L"原先选择的TIFF文件夹已经不存在，请重新选择。"},
        {FALSE, 0, L"scan", L"", L"请先选择合并后的TIFF文件。"},
    };
    for (const Case& c : cases) {
        PageUiRecorder ui;
        m_job.m_bLimitFiles = c.limit;
        m_job.m_nFilesPerPart = c.perPart;
        // The table holds keywords, as the real paths are known only at run time: "file" becomes
        // a.tif, an existing file where a folder is wanted, and "missing" is a name that is never
        // created.
        std::wstring source = c.source[0] == L'\0'                ? L""
                              : c.source == std::wstring(L"file") ? Input(L"a.tif")
                                                                  : m_folder.Path(c.source);
        m_job.m_strSource = source.c_str();
        m_job.m_strOutput = c.output;
        m_job.Start(ui);
        EXPECT_EQ(ui.events, std::vector<std::wstring>{std::wstring(L"message: ") + c.message}) << c.message;
        EXPECT_EQ(ui.icons, std::vector<UINT>{MB_ICONEXCLAMATION});
    }
    EXPECT_EQ(GetErrorLogCount(), 1); // the log of the earlier merge is still there
}

TEST_F(MergeJobTest, AFolderWithoutMatchingFilesEmptiesTheLogAndSaysSo) {
    // A valid TIFF under a name whose last extension is .bak, so it is the name and not the
    // content that keeps it out.
    AddTiff(L"a.jpg.bak");
    AddBytes(L"photo.jpg", fixtures::MakeJpegStream(8, 8, 1)); // not taken: JPG is off
    ASSERT_TRUE(LogError(L"X:\\earlier.tif", ERRLOG_ADD_FAILED));
    m_job.Start(m_ui);
    EXPECT_EQ(m_ui.events,
              (std::vector<std::wstring>{L"progress: 创建文件列表...",
                                         L"message: 您选择的文件夹中没有所需的TIFF文件，请重新选择。", L"progress: "}));
    // Here the checks had passed, so the earlier entry is gone and the log file with it, although
    // nothing was merged. No wait events appear either.
    EXPECT_FALSE(fixtures::FileExists(g_ErrorLog.m_szPath));
    EXPECT_EQ(GetErrorLogCount(), 0);
    EXPECT_FALSE(fixtures::FileExists(m_folder.Path(L"out\\book.tif")));
}

TEST_F(MergeJobTest, MixedFolderBecomesOneFileAndTheFailuresAreLogged) {
    using namespace imagefix;
    AddTiff(L"a.tif", 2);
    AddBytes(L"b.jpg", fixtures::MakeJpegStream(16, 8, 3));
    BmpImage bmp;
    bmp.bitCount = 24;
    bmp.rows.assign(3, std::vector<uint32_t>(4, 0x336699));
    AddBytes(L"c.bmp", MakeBmp(bmp));
    PngImage png;
    png.rows.assign(3, Bytes(4, 0x80));
    AddBytes(L"d.png", MakePng(png));
    GifImage gif;
    gif.globalPalette = {Rgb{0, 0, 0}, Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{255, 255, 255}};
    GifFrame first, damaged;
    first.rows.assign(3, std::vector<uint8_t>(4, 1));
    damaged.rows.assign(3, std::vector<uint8_t>(4, 2));
    // The second frame's data is damaged, yet it still yields a page: e.gif adds two pages and a
    // log entry as well.
    damaged.damageAfter = 3;
    gif.frames = {first, damaged};
    AddBytes(L"e.gif", MakeGif(gif));
    // Bad content and no content are told apart in the log: this file is of an unrecognised type,
    // while the empty g.tiff simply could not be added.
    AddBytes(L"f.tif", {'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'});
    AddBytes(L"g.tiff", {});
    m_job.m_bAddJpg = m_job.m_bAddBmp = m_job.m_bAddPng = m_job.m_bAddGif = TRUE;
    m_job.m_nSortMode = SORT_ALPHA;
    // The answer the recorder gives to the closing question, which is asked instead of the plain
    // done message when the log has entries.
    m_ui.answer = IDYES;
    m_ui.onMessage = [this](LPCWSTR) { m_shell.reset(new ShellRecorder); };

    m_job.Start(m_ui);

    std::wstring output = m_folder.Path(L"out\\book.tif");
    // Pages from a.tif, b.jpg, c.bmp, d.png and e.gif in turn, 7 together; f.tif and g.tiff add
    // none.
    EXPECT_EQ(PagesOf(output), 2 + 1 + 1 + 1 + 2);
    EXPECT_EQ(m_log.Text(), Input(L"e.gif") + L"\t文件损坏\r\n" + Input(L"f.tif") + L"\t文件类型无法识别\r\n" +
                                Input(L"g.tiff") + L"\t添加失败\r\n");
    EXPECT_EQ(Progress(),
              (std::vector<std::wstring>{L"创建文件列表...", Input(L"a.tif"), Input(L"b.jpg"), Input(L"c.bmp"),
                                         Input(L"d.png"), Input(L"e.gif"), Input(L"f.tif"), Input(L"g.tiff"), L""}));
    EXPECT_EQ(m_ui.Shown(),
              (std::vector<std::wstring>{L"wait", L"question: 转换完毕。您想查看错误记录吗？", L"end wait"}));
    ASSERT_EQ(ShellRecorder::Calls().size(), 1u); // Yes opens the log
    EXPECT_EQ(ShellRecorder::Calls()[0].file, std::wstring(g_ErrorLog.m_szPath));
}

TEST_F(MergeJobTest, OnlyTheChosenTypesAreTakenAndACleanMergeSaysDone) {
    AddTiff(L"a.tif");
    AddTiff(L"b.TIFF");
    AddBytes(L"c.jpeg", fixtures::MakeJpegStream(8, 8, 1));
    // An empty PNG would be logged as a failure if it were taken, so the log count of 0 below
    // proves that it was passed over. The three pages are a.tif, b.TIFF and c.jpeg.
    AddBytes(L"d.png", {});
    m_job.m_bAddJpg = TRUE;
    m_job.Start(m_ui);
    EXPECT_EQ(PagesOf(m_folder.Path(L"out\\book.tif")), 3);
    EXPECT_EQ(m_ui.Shown(), (std::vector<std::wstring>{L"wait", L"message: 合并完成。", L"end wait"}));
    EXPECT_EQ(GetErrorLogCount(), 0);
}

TEST_F(MergeJobTest, EachSortOrderDecidesTheOrderOfTheInputs) {
    // Names picked so that the three orders differ. As text, p10 precedes P2; by number, 000001,
    // cov001 and p1 all count as 1 and fall back to their names; in book order cov leads, then the
    // digits, and the p names, outside the scheme, follow alphabetically.
    for (const wchar_t* name : {L"p10.tif", L"P2.tif", L"cov001.tif", L"000001.tif", L"p1.tif"})
        AddTiff(name);
    struct Case {
        int mode;
        std::vector<std::wstring> order;
    } cases[] = {
        {SORT_ALPHA, {L"000001.tif", L"cov001.tif", L"p1.tif", L"p10.tif", L"P2.tif"}},
        {SORT_TRAILING_NUMBER, {L"000001.tif", L"cov001.tif", L"p1.tif", L"P2.tif", L"p10.tif"}},
        {SORT_BOOK_ORDER, {L"cov001.tif", L"000001.tif", L"p1.tif", L"p10.tif", L"P2.tif"}},
    };
    for (const Case& c : cases) {
        PageUiRecorder ui;
        m_job.m_nSortMode = c.mode;
        m_job.Start(ui);
        // The order is read from the progress texts, which name each input as it is added, framed
        // by the list-building text and the clearing one.
        std::vector<std::wstring> expected = {L"创建文件列表..."};
        for (const std::wstring& name : c.order)
            expected.push_back(Input(name));
        expected.push_back(L"");
        EXPECT_EQ(ui.Texts(L"progress: "), expected) << c.mode;
    }
    // Without a sort the files come in the folder search's order.
    PageUiRecorder ui;
    m_job.m_nSortMode = SORT_NONE;
    m_job.Start(ui);
    std::vector<std::wstring> listed;
    WIN32_FIND_DATAW data;
    // The order a search returns depends on the file system, so the test asks Windows for it
    // rather than assuming one. Directories are skipped, which also drops "." and "..".
    HANDLE find = FindFirstFileW((m_source + L"\\*.*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            listed.push_back(Input(data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::vector<std::wstring> progress = ui.Texts(L"progress: ");
    // The first and last texts are the list-building one and the empty one; what lies between are
    // the input paths.
    EXPECT_EQ(std::vector<std::wstring>(progress.begin() + 1, progress.end() - 1), listed);
}

TEST_F(MergeJobTest, NumberedPartsHoldNFilesEachAndNoEmptyLastPart) {
    struct Case {
        int files, perPart;
        BOOL limit;
        std::vector<std::pair<std::wstring, int>> outputs; // name and pages
    } cases[] = {
        {3, 3, TRUE, {{L"book.tif", 3}}},                         // count N: the name as typed
        {4, 3, TRUE, {{L"book_01.tif", 3}, {L"book_02.tif", 1}}}, // N + 1
        {6, 3, TRUE, {{L"book_01.tif", 3}, {L"book_02.tif", 3}}}, // a multiple of N
        {7, 2, FALSE, {{L"book.tif", 7}}},                        // limit off
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that an output left by one cannot satisfy or spoil the
        // checks of the next.
        TempFolder folder;
        std::wstring source = folder.Path(L"in");
        CreateDirectoryW(source.c_str(), NULL);
        for (int i = 1; i <= c.files; ++i)
            ASSERT_TRUE(fixtures::WriteTiff(source + L"\\" + std::to_wstring(i) + L".tif", {Page(1)}));
        PageUiRecorder ui;
        m_job.m_strSource = source.c_str();
        m_job.m_strOutput = folder.Path(L"book.tif").c_str();
        m_job.m_bLimitFiles = c.limit;
        m_job.m_nFilesPerPart = c.perPart;
        m_job.Start(ui);
        for (const auto& output : c.outputs)
            EXPECT_EQ(PagesOf(folder.Path(output.first)), output.second) << c.files << L" " << output.first;
        // Looks for the part one past the last expected: book_03 after two parts, book_02 after a
        // single file. The fixed "0" holds while that number has one digit.
        EXPECT_FALSE(fixtures::FileExists(folder.Path(L"book_0" + std::to_wstring(c.outputs.size() + 1) + L".tif")));
        // Once the output is numbered, nothing may be left under the name as typed.
        if (c.outputs.size() > 1) {
            EXPECT_FALSE(fixtures::FileExists(folder.Path(L"book.tif")));
        }
    }
}

// A part, or the single output, whose every input failed is not left behind as a file without pages;
// its inputs are in the log.
TEST_F(MergeJobTest, AnOutputWhoseInputsAllFailedIsNotLeft) {
    AddTiff(L"1.tif");
    AddTiff(L"2.tif");
    // Both files open with a correct TIFF signature, little-endian here and big-endian in 4.tif,
    // followed by junk. They are therefore recognised as TIFF and fail on reading, not on their
    // type.
    AddBytes(L"3.tif", {'I', 'I', '*', 0, 'c', 'u', 't'});
    AddBytes(L"4.tif", {'M', 'M', 0, '*', 'c', 'u', 't'});
    m_job.m_bLimitFiles = TRUE;
    m_job.m_nFilesPerPart = 2;
    m_job.Start(m_ui);
    EXPECT_EQ(PagesOf(m_folder.Path(L"out\\book_01.tif")), 2);
    EXPECT_FALSE(fixtures::FileExists(m_folder.Path(L"out\\book_02.tif")));
    EXPECT_EQ(m_log.Text(), Input(L"3.tif") + L"\t读取失败\r\n" + Input(L"4.tif") + L"\t读取失败\r\n");

    // With the good files gone, the second run has failing inputs only and, the limit being off, a
    // single output. Its log shows two lines rather than four because a merge starts with an empty
    // log.
    DeleteFileW(Input(L"1.tif").c_str());
    DeleteFileW(Input(L"2.tif").c_str());
    m_job.m_bLimitFiles = FALSE;
    m_job.Start(m_ui);
    EXPECT_FALSE(fixtures::FileExists(m_folder.Path(L"out\\book.tif")));
    EXPECT_EQ(m_log.Text(), Input(L"3.tif") + L"\t读取失败\r\n" + Input(L"4.tif") + L"\t读取失败\r\n");
}

TEST_F(MergeJobTest, PartNamesGrowPastTwoDigitsAndAnOutputWithoutExtensionGetsOne) {
    // 201 files at 2 per part make 100 full parts and a last one with 1 file, 101 in all. Numbers
    // have at least two digits and simply grow: _01, _99, _100.
    AddTiffs(201);
    m_job.m_strOutput = m_folder.Path(L"out\\book").c_str();
    m_job.m_bLimitFiles = TRUE;
    m_job.m_nFilesPerPart = 2;
    m_job.Start(m_ui);
    EXPECT_EQ(PagesOf(m_folder.Path(L"out\\book_01.tif")), 2);
    EXPECT_EQ(PagesOf(m_folder.Path(L"out\\book_99.tif")), 2);
    EXPECT_EQ(PagesOf(m_folder.Path(L"out\\book_100.tif")), 2);
    EXPECT_EQ(PagesOf(m_folder.Path(L"out\\book_101.tif")), 1);
    EXPECT_FALSE(fixtures::FileExists(m_folder.Path(L"out\\book_102.tif")));
    // One text per input plus the list-building text and the final empty one.
    EXPECT_EQ(m_ui.Texts(L"progress: ").size(), 201u + 2); // every file shows
}

TEST_F(MergeJobTest, OutputThatCannotBeCreatedIsLoggedUnderItsTypedName) {
    AddTiff(L"a.tif");
    std::wstring folderAsOutput = m_folder.Path(L"taken.tif");
    // A folder already bears the output's name, so the file cannot be created although the path
    // itself is fine. The log names the output, not an input, and the merge ends with the question
    // instead of the done message.
    CreateDirectoryW(folderAsOutput.c_str(), NULL);
    m_job.m_strOutput = folderAsOutput.c_str();
    m_job.Start(m_ui);
    EXPECT_EQ(m_log.Text(), folderAsOutput + L"\t创建失败\r\n");
    EXPECT_EQ(m_ui.Shown(),
              (std::vector<std::wstring>{L"wait", L"question: 转换完毕。您想查看错误记录吗？", L"end wait"}));
}

TEST_F(MergeJobTest, AFailedLaterPartEndsTheMergeWithALogEntry) {
    // Five files at 2 per part would give three parts. The second is blocked by a folder of that
    // name, so the first stays complete and the third is never begun.
    AddTiffs(5);
    // Made by hand because CreateDirectoryW creates one level only, and the blocking folder needs
    // its parent.
    CreateDirectoryW(m_folder.Path(L"out").c_str(), NULL);
    std::wstring blocked = m_folder.Path(L"out\\book_02.tif");
    CreateDirectoryW(blocked.c_str(), NULL);
    m_job.m_bLimitFiles = TRUE;
    m_job.m_nFilesPerPart = 2;
    m_job.Start(m_ui);
    EXPECT_EQ(PagesOf(m_folder.Path(L"out\\book_01.tif")), 2);
    EXPECT_FALSE(fixtures::FileExists(m_folder.Path(L"out\\book_03.tif")));
    // One entry for the part that failed; the inputs that were never reached get none.
    EXPECT_EQ(m_log.Text(), blocked + L"\t创建失败\r\n");
    EXPECT_EQ(m_ui.Texts(L"progress: ").back(), L"");
}

TEST_F(MergeJobTest, OutputFoldersThatCannotBeMadeOrNamesTooLongAreRefused) {
    AddTiff(L"a.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(m_folder.Path(L"plain"), {1}));
    // The first path needs a folder where a plain file stands; the second is a 250-character name
    // that the folder's path in front makes longer still. Both are refused after the list is begun
    // but before the wait state, and the progress text is cleared again.
    for (std::wstring output : {m_folder.Path(L"plain\\sub\\book.tif"), m_folder.Path(std::wstring(250, L'x'))}) {
        PageUiRecorder ui;
        m_job.m_strOutput = output.c_str();
        m_job.Start(ui);
        EXPECT_EQ(ui.events,
                  (std::vector<std::wstring>{L"progress: 创建文件列表...",
                                             L"message: 不能创建指定的TIFF文件，请重新选择。", L"progress: "}));
    }
}

TEST_F(MergeJobTest, AnOutputInsideTheSourceFolderIsNeverReadIntoItself) {
    AddTiff(L"a.tif");
    AddTiff(L"b.tif");
    AddTiff(L"book.tif", 3); // the output of an earlier merge
    // Typed in capitals while the file is book.tif: Windows treats them as one file, so the
    // comparison must ignore case.
    m_job.m_strOutput = Input(L"BOOK.tif").c_str();
    m_job.Start(m_ui);
    // One page each from a.tif and b.tif; 5 would mean that the three old pages had been read back
    // in.
    EXPECT_EQ(PagesOf(Input(L"book.tif")), 2);
    EXPECT_EQ(m_log.Text(), Input(L"book.tif") + L"\t添加失败\r\n");

    // In parts, every part's name is kept out, whatever its place in the list, the last one too.
    AddTiff(L"part_02.tif", 4);
    AddTiff(L"part_03.tif", 5);
    AddTiff(L"part_09.tif", 1); // beyond this merge's parts: an ordinary input
    m_job.m_strOutput = Input(L"part.tif").c_str();
    m_job.m_bLimitFiles = TRUE;
    // The list is a, b, book, part_02, part_03, part_09: six files at 2 per part give three part
    // names to keep out. A file left out still takes its place in its part, so part_03 ends up
    // with the single page of part_09.
    m_job.m_nFilesPerPart = 2;
    m_job.Start(m_ui);
    // a, b | book (the two pages merged above), part_02 (left out) | part_03 (left out), part_09
    EXPECT_EQ(PagesOf(Input(L"part_01.tif")), 2);
    EXPECT_EQ(PagesOf(Input(L"part_02.tif")), 2);
    EXPECT_EQ(PagesOf(Input(L"part_03.tif")), 1);
    EXPECT_FALSE(fixtures::FileExists(Input(L"part_04.tif")));
    EXPECT_EQ(m_log.Text(), Input(L"part_02.tif") + L"\t添加失败\r\n" + Input(L"part_03.tif") + L"\t添加失败\r\n");
}

// However the output is typed, an earlier result under its name in the source folder is left out
// rather than read back into itself.
TEST_F(MergeJobTest, TheOutputIsFoundInTheSourceFolderHoweverItIsTyped) {
    AddTiff(L"a.tif");
    const std::wstring earlier = Input(L"earlier book.tif");
    AddTiff(L"earlier book.tif", 3);
    // The file's own short name, from a look at its folder alone: GetShortPathNameW would also list
    // the shared temporary folder, where the other test programs create and delete at the same time.
    WIN32_FIND_DATAW found = {};
    const HANDLE find = FindFirstFileW(earlier.c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    // The name has a space and more than eight characters before its dot, so its short form has to
    // differ. A volume that makes no short names leaves this field empty, and the test stops here.
    ASSERT_NE(found.cAlternateFileName[0], L'\0');
    const std::wstring shortForm = earlier.substr(0, earlier.rfind(L'\\') + 1) + found.cAlternateFileName;
    std::wstring slashes = earlier;
    std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
    for (const std::wstring& typed : {shortForm, slashes}) {
        // The pass before replaced this file with a one-page result, so the three old pages are
        // written again; otherwise a wrong merge would be harder to tell from a right one.
        AddTiff(L"earlier book.tif", 3);
        m_job.m_strOutput = typed.c_str();
        m_job.Start(m_ui);
        EXPECT_EQ(PagesOf(earlier), 1) << typed;
        EXPECT_EQ(m_log.Text(), earlier + L"\t添加失败\r\n") << typed;
    }

    // In parts, with the source folder typed with forward slashes in the output.
    AddTiff(L"b.tif");
    AddTiff(L"part_02.tif", 4);
    // Removed so that the list is just a, b and part_02: three files, two parts.
    DeleteFileW(earlier.c_str());
    std::wstring parts = Input(L"part.tif");
    std::replace(parts.begin(), parts.end(), L'\\', L'/');
    m_job.m_strOutput = parts.c_str();
    m_job.m_bLimitFiles = TRUE;
    m_job.m_nFilesPerPart = 2;
    m_job.Start(m_ui);
    EXPECT_EQ(PagesOf(Input(L"part_01.tif")), 2); // a, b | part_02 left out
    EXPECT_EQ(m_log.Text(), Input(L"part_02.tif") + L"\t添加失败\r\n");
}

// An output at a drive's root is in that root, not in the drive's current folder: a genuine input
// of the same name in a source that is the current folder is merged like any other.
TEST_F(MergeJobTest, AnOutputAtADrivesRootIsNotInTheDrivesCurrentFolder) {
    AddTiff(L"a.tif");
    // Borrows the temporary folder's own name, which makes a clash with a file already in the
    // drive's root unlikely.
    const std::wstring name = m_folder.Root().substr(m_folder.Root().rfind(L'\\') + 1) + L".tif";
    AddTiff(name, 2);
    // The first three characters are the drive with its backslash, as in "C:\". Without the
    // backslash, "C:name.tif" would mean a file in the drive's current folder. The test needs the
    // right to create files in the root.
    const std::wstring output = m_source.substr(0, 3) + name;
    wchar_t saved[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, saved);
    // The current folder belongs to the whole process. It is put back right after the merge, so
    // later tests are unaffected and the temporary folder can be removed; Windows refuses to
    // delete a current folder.
    ASSERT_TRUE(SetCurrentDirectoryW(m_source.c_str()));
    m_job.m_strOutput = output.c_str();
    m_job.Start(m_ui);
    SetCurrentDirectoryW(saved);
    // The count is taken first so that the file can be deleted from the root before anything is
    // judged. Three pages are a.tif's one and two from the input of the same name.
    const int nPages = PagesOf(output);
    DeleteFileW(output.c_str());
    EXPECT_EQ(nPages, 3);
    EXPECT_EQ(m_log.Text(), L"");
    EXPECT_EQ(m_ui.Shown(), (std::vector<std::wstring>{L"wait", L"message: 合并完成。", L"end wait"}));
}

TEST_F(MergeJobTest, ASourceWithATrailingBackslashGetsNoSecondOne) {
    AddTiff(L"a.tif");
    m_job.UseSourceFolder((m_source + L"\\").c_str());
    // The proposal is the source text plus ".tif", so a trailing backslash leaves a file name that
    // is nothing but the extension.
    EXPECT_EQ(std::wstring(m_job.m_strOutput), m_source + L"\\.tif");
    m_job.m_strOutput = m_folder.Path(L"book.tif").c_str();
    m_job.Start(m_ui);
    // Entry 0 is the list-building text, so entry 1 is the first input; a doubled backslash would
    // show up in it.
    EXPECT_EQ(Progress()[1], Input(L"a.tif"));

    m_job.UseSourceFolder(L"D:\\scan");
    EXPECT_EQ(std::wstring(m_job.m_strSource), L"D:\\scan");
    EXPECT_EQ(std::wstring(m_job.m_strOutput), L"D:\\scan.tif");
}

TEST_F(MergeJobTest, SearchPatternFollowsTheTicks) {
    // The two TIFF patterns are there whatever is ticked. The others follow in a fixed order, with
    // jpeg tied to the JPG tick and dib to the BMP tick.
    EXPECT_EQ(std::wstring(m_job.SearchPattern()), L"*.tif;*.tiff");
    m_job.m_bAddJpg = m_job.m_bAddBmp = m_job.m_bAddPng = m_job.m_bAddGif = TRUE;
    EXPECT_EQ(std::wstring(m_job.SearchPattern()), L"*.tif;*.tiff;*.jpg;*.jpeg;*.bmp;*.dib;*.png;*.gif");
    m_job.m_bAddJpg = m_job.m_bAddPng = FALSE;
    EXPECT_EQ(std::wstring(m_job.SearchPattern()), L"*.tif;*.tiff;*.bmp;*.dib;*.gif");
}

TEST_F(MergeJobTest, SettingsHaveDefaultsRangesAndAreWrittenOnlyWhenChanged) {
    // A job of its own, as the fixture's has already loaded its settings and had its paths set.
    CMergeJob job;
    job.LoadSettings();
    EXPECT_EQ(job.m_nSortMode, SORT_ALPHA);
    EXPECT_EQ(job.m_bLimitFiles, FALSE);
    EXPECT_EQ(job.m_nFilesPerPart, 100);
    EXPECT_EQ(job.m_bAddJpg | job.m_bAddBmp | job.m_bAddPng | job.m_bAddGif, FALSE);
    job.SaveSettings();
    EXPECT_FALSE(m_settings.FileExists()); // nothing changed, nothing written

    // Values outside their range are pulled to the nearest limit on loading: 50000 becomes 10000,
    // and sort mode 7 becomes the highest, book order, which is stored as 3.
    m_settings.Store(L"PARA_MERGE_LIMIT_PAGE_N", L"50000");
    m_settings.Store(L"PARA_MERGE_SORT", L"7");
    m_settings.Store(L"PARA_MERGE_ADD_GIF", L"1");
    job.LoadSettings();
    EXPECT_EQ(job.m_nFilesPerPart, 10000);
    EXPECT_EQ(job.m_nSortMode, SORT_BOOK_ORDER);
    EXPECT_EQ(job.m_bAddGif, TRUE);
    job.m_bAddBmp = TRUE;
    job.SaveSettings();
    EXPECT_EQ(m_settings.Stored(L"PARA_MERGE_LIMIT_PAGE_N"), L"10000"); // clamped value written back
    EXPECT_EQ(m_settings.Stored(L"PARA_MERGE_SORT"), L"3");
    EXPECT_EQ(m_settings.Stored(L"PARA_MERGE_ADD_BMP"), L"1");
    // Never stored and never changed, so it stays absent: saving writes single values that differ,
    // not the whole set.
    EXPECT_EQ(m_settings.Stored(L"PARA_MERGE_LIMIT_PAGE"), L"<absent>");

    m_settings.Reload();
    CMergeJob again;
    again.LoadSettings();
    EXPECT_EQ(again.m_bAddBmp, TRUE);
    EXPECT_EQ(again.m_nFilesPerPart, 10000);
}

TEST_F(MergeJobTest, AFatalJpegErrorEndsTheMergeWithItsOutputClosed) {
    AddTiff(L"a.tif");
    // A JPEG start marker and a JFIF header that breaks off: its length field announces 16 bytes,
    // itself included, but the file ends after four more. Unlike the damaged files elsewhere, this
    // raises an exception out of Start instead of a log entry.
    AddBytes(L"b.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'});
    AddTiff(L"c.tif");
    m_job.m_bAddJpg = TRUE;
    // MFC exceptions are thrown as pointers, and whoever catches one must call Delete on it. It is
    // kept so that the assertion can also catch a Start that returned normally.
    CException* caught = NULL;
    try {
        m_job.Start(m_ui);
    } catch (CException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    caught->Delete();
    // The wait state ends even when the exception passes through, but no closing message or
    // question is shown.
    EXPECT_EQ(m_ui.Shown(), (std::vector<std::wstring>{L"wait", L"end wait"}));
    EXPECT_EQ(Progress().back(), Input(L"b.jpg")); // the file it stopped at stays shown
    // The output was closed: a complete file holding the page added before.
    EXPECT_EQ(PagesOf(m_folder.Path(L"out\\book.tif")), 1);
    // Deleting fails on Windows while a handle is open without delete sharing, so success is
    // further evidence that the output was closed.
    EXPECT_TRUE(DeleteFileW(m_folder.Path(L"out\\book.tif").c_str()));
}
