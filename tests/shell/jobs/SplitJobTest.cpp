/*
 * Splits real TIFF files in a temporary folder and checks the page files, the texts shown, the
 * error log and the stored settings. Each test starts from a fixture whose job has loaded its
 * settings from an INI file and taken m_source as its source, which also proposes the output
 * folder. A test then writes the source, changes the job's public fields where it needs to, and
 * calls Start with a PageUiRecorder. The recorder keeps the texts in order, so the sequence of
 * events is checked as well as the result. Builders further down make sources with damaged strips
 * and folder paths of an exact length.
 */
#include "shell/jobs/SplitJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/SplitPageWriter.h"
#include "services/FileHelpers.h"
#include "tests/engine/MergeSplitTestFiles.h"
#include "tests/services/ShellRecorder.h"
#include "tests/shell/jobs/PageTestSupport.h"
#include "tests/support/TiffFixtures.h"

using fixtures::TempFolder;
using mergesplit::LogInFolder;
using mergesplit::TiffReader;
using pagetest::PageUiRecorder;
using pagetest::SettingsInFile;

namespace {

// The seeds run 1, 8, 15 and so on, up to 78 for page 12. They differ between the pages of one
// file, so that a page written under the wrong number can show up when pixels are compared. Index
// 37 is the first to wrap the byte: 37 * 7 + 1 = 260 becomes 4.
std::vector<fixtures::TiffPage> Pages(int count) {
    std::vector<fixtures::TiffPage> pages(count);
    for (int i = 0; i < count; ++i) {
        pages[i].width = 12;
        pages[i].length = 6;
        pages[i].seed = static_cast<uint8_t>(i * 7 + 1);
    }
    return pages;
}

// Member order matters: m_folder comes first because m_settings is built from a path inside it,
// and both must be ready before the constructor body has m_job load its settings.
class SplitJobTest : public ::testing::Test {
protected:
    SplitJobTest() : m_settings(m_folder.Path(L"varnolt.ini")) {
        m_source = m_folder.Path(L"book.tif");
        // The INI file does not exist yet, so this gives the defaults: six digits, and JPEG pages
        // saved as .jpg files.
        m_job.LoadSettings();
        // The source need not exist at this point; each test writes it later. The call also
        // proposes the folder "book" beside it, which tests that set no output folder rely on.
        m_job.UseSourceFile(m_source.c_str());
    }

    // Page `page` of the file, decoded, against page `sourcePage` of the source.
    void ExpectSamePixels(const std::wstring& path, int sourcePage) {
        // A failed ASSERT below ends this helper alone, and the calling test goes on. sourcePage
        // counts from 0 while the file names count from 1, so 2.tif is compared with source page
        // 1.
        TiffReader split(path), source(m_source);
        ASSERT_TRUE(split.Get()) << path;
        ASSERT_TRUE(source.Page(sourcePage));
        EXPECT_EQ(fixtures::DecodePage(split.Get()), fixtures::DecodePage(source.Get())) << path;
    }

    TempFolder m_folder;
    SettingsInFile m_settings;
    std::wstring m_source;
    CSplitJob m_job;
    PageUiRecorder m_ui;
};

} // namespace

// Each case gets past the checks of the cases before it and fails at the next: digits, source
// chosen, source present, folder chosen, folder usable. The first case is wrong in all three
// fields, and the digit message must win.
TEST_F(SplitJobTest, ChecksComeInOrder) {
    // The file has to exist for the last three cases, which must pass the source checks to reach
    // the folder checks.
    ASSERT_TRUE(fixtures::WriteTiff(m_source, Pages(1)));
    struct Case {
        int digits;
        std::wstring source, folder;
        const wchar_t* message;
    } cases[] = {
        {9, L"", L"", L"文件名位数必须在0到8之间，请更正。"},
        {-1, m_source, m_folder.Path(L"out"), L"文件名位数必须在0到8之间，请更正。"},
        {8, L"", L"", L"请先选择需要拆分的TIFF文件。"},
        {0, m_folder.Path(L"gone.tif"), L"", L"原先选择的TIFF文件已经不存在，请重新选择。"},
        {0, m_source, L"", L"请先选择存放拆分后TIFF文件的文件夹。"},
        {0, m_source, m_source + L"\\sub", L"不能创建指定的TIFF文件夹，请重新选择。"}, // a file in the way
        {0, m_source, m_folder.Path(std::wstring(253, L'x')), L"不能创建指定的TIFF文件夹，请重新选择。"},
    };
    for (const Case& c : cases) {
        PageUiRecorder ui;
        // The fields are set directly because UseSourceFile would propose an output folder and so
        // fill the one a case needs empty.
        m_job.m_nDigits = c.digits;
        m_job.m_strSource = c.source.c_str();
        m_job.m_strOutputFolder = c.folder.c_str();
        m_job.Start(ui);
        // This compares all events, not Shown(): a refused start may not set a progress text or
        // touch the wait cursor.
        EXPECT_EQ(ui.events, std::vector<std::wstring>{std::wstring(L"message: ") + c.message}) << c.message;
    }
}

// The digit count is a least width, not a limit: with 1 digit, page 12 is still 12.tif, and 0
// digits gives the same names as 1.
TEST_F(SplitJobTest, EveryPageBecomesAFileNamedByItsNumber) {
    ASSERT_TRUE(fixtures::WriteTiff(m_source, Pages(12)));
    struct Case {
        int digits;
        std::vector<std::wstring> names; // of pages 1, 2, 10 and 12
    } cases[] = {
        {0, {L"1.tif", L"2.tif", L"10.tif", L"12.tif"}},
        {1, {L"1.tif", L"2.tif", L"10.tif", L"12.tif"}},
        {6, {L"000001.tif", L"000002.tif", L"000010.tif", L"000012.tif"}},
        {8, {L"00000001.tif", L"00000002.tif", L"00000010.tif", L"00000012.tif"}},
    };
    for (const Case& c : cases) {
        // A new folder for each case, since 0 and 1 digits make the same names and files left by
        // one case could satisfy the next.
        TempFolder out;
        PageUiRecorder ui;
        m_job.m_nDigits = c.digits;
        m_job.m_strOutputFolder = (out.Root() + L"\\new\\pages").c_str(); // folders made on the way
        m_job.Start(ui);
        // Indexes from 0, in step with c.names: index 9 is page 10, whose name is c.names[2].
        const int pages[] = {0, 1, 9, 11};
        for (int i = 0; i < 4; ++i)
            ExpectSamePixels(out.Root() + L"\\new\\pages\\" + c.names[i], pages[i]);
        // The completion message comes before the wait cursor ends, so the box opens while the
        // cursor is still held.
        EXPECT_EQ(ui.Shown(), (std::vector<std::wstring>{L"wait", L"message: 拆分完成。", L"end wait"}));
        // The last, empty text clears the progress label once the split is over.
        EXPECT_EQ(ui.Texts(L"progress: "), (std::vector<std::wstring>{L"获取文件结构...", L"正在拆分...", L""}));
        std::vector<std::wstring> counter = ui.Texts(L"counter: ");
        // An ASSERT, because front() and back() on an empty vector are undefined.
        ASSERT_EQ(counter.size(), 12u);
        EXPECT_EQ(counter.front(), L"1/12");
        EXPECT_EQ(counter.back(), L"12/12");
    }
}

TEST_F(SplitJobTest, EachJpegModeWritesWhatItPromises) {
    ASSERT_TRUE(fixtures::WriteTiff(m_source, {mergesplit::JpegPage(PHOTOMETRIC_MINISBLACK, 16), Pages(1)[0]}));
    std::wstring out = m_folder.Path(L"out");
    m_job.m_strOutputFolder = out.c_str();
    m_job.m_nDigits = 2;

    m_job.m_nJpegMode = SPLIT_JPEG_TO_JPG;
    m_job.Start(m_ui);
    std::vector<uint8_t> jpeg = fixtures::ReadFileBytes(out + L"\\01.jpg");
    ASSERT_GE(jpeg.size(), 2u);
    // FF D8 is the marker that opens a JPEG stream: the page is a bare JPEG file, not a TIFF under
    // another name.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // This must be asked before the next split, which writes 01.tif into the same folder.
    EXPECT_FALSE(fixtures::FileExists(out + L"\\01.tif"));
    ExpectSamePixels(out + L"\\02.tif", 1);

    // The JPEG page stays in a TIFF but ends up in one strip, where the source has four.
    m_job.m_nJpegMode = SPLIT_JPEG_SINGLE_IMAGE;
    m_job.Start(m_ui);
    TiffReader single(out + L"\\01.tif");
    ASSERT_NE(single.Get(), nullptr);
    EXPECT_EQ(single.U16(TIFFTAG_COMPRESSION), COMPRESSION_JPEG);
    EXPECT_EQ(TIFFNumberOfStrips(single.Get()), 1u);

    m_job.m_nJpegMode = SPLIT_JPEG_KEEP;
    // The reader `single` is still in scope on out\01.tif, so the third split gets a folder of its
    // own and leaves that file alone.
    std::wstring keep = m_folder.Path(L"keep");
    m_job.m_strOutputFolder = keep.c_str();
    m_job.Start(m_ui);
    TiffReader kept(keep + L"\\01.tif");
    ASSERT_NE(kept.Get(), nullptr);
    EXPECT_EQ(kept.U16(TIFFTAG_COMPRESSION), COMPRESSION_JPEG);
    EXPECT_EQ(TIFFNumberOfStrips(kept.Get()), 4u); // the source's strips, copied raw
}

// Both files exist and pass the checks made before the wait cursor, so the failure comes while the
// structure is read. The text for splitting is not reached, the label is cleared and the cursor is
// given back.
TEST_F(SplitJobTest, SourcesThatCannotBeSplitEndWithoutTheCompletionMessage) {
    fixtures::TiffPage reduced;
    // Marks the file's one page as a reduced image. Such directories do not count as pages to
    // split, so the file is reported as empty although it is a valid TIFF.
    reduced.extraTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE); };
    ASSERT_TRUE(fixtures::WriteTiff(m_folder.Path(L"thumbs.tif"), {reduced}));
    ASSERT_TRUE(fixtures::WriteFileBytes(m_folder.Path(L"text.tif"), {'h', 'e', 'l', 'l', 'o'}));
    struct Case {
        const wchar_t* name;
        const wchar_t* message;
    } cases[] = {{L"thumbs.tif", L"抱歉，这是个空文件，没法拆分。"}, {L"text.tif", L"源文件打开失败。"}};
    for (const Case& c : cases) {
        PageUiRecorder ui;
        m_job.UseSourceFile(m_folder.Path(c.name).c_str());
        m_job.Start(ui);
        EXPECT_EQ(ui.Shown(),
                  (std::vector<std::wstring>{L"wait", std::wstring(L"message: ") + c.message, L"end wait"}));
        EXPECT_EQ(ui.Texts(L"progress: "), (std::vector<std::wstring>{L"获取文件结构...", L""}));
        // Windows refuses to delete a file that is open without delete sharing, so the deletion
        // shows whether a failed split released its source.
        EXPECT_TRUE(DeleteFileW(m_folder.Path(c.name).c_str())) << "the source was left open";
    }
}

// A page the engine could not write is in the log, and the split says so instead of reporting a
// clean finish; the next split starts with an empty log.
TEST_F(SplitJobTest, PagesThatCouldNotBeWrittenAreReportedWithTheLog) {
    LogInFolder log(m_folder);
    fixtures::RawTiffBuilder builder;
    uint32_t data = builder.AddData(std::vector<uint8_t>(64, 0x40));
    for (int page = 0; page < 3; ++page) {
        // AddGreyDirectory returns the directory's index. Each one after the first is linked from
        // the one before it, because a reader finds the pages of a TIFF by following that chain.
        int dir = builder.AddGreyDirectory(page == 1 ? 7000000 : data); // page 2's strip lies past the end
        if (dir > 0)
            builder.LinkDirectory(dir - 1, dir);
    }
    ASSERT_TRUE(fixtures::WriteFileBytes(m_source, builder.Build()));
    m_job.m_nDigits = 0;
    std::unique_ptr<ShellRecorder> shell;
    m_ui.answer = IDYES;
    // The recorder is made when the question appears, before ShowMessage returns IDYES, and so
    // catches the log being opened. The lambda refers to a local variable, so m_ui must not show
    // anything after this test body ends.
    m_ui.onMessage = [&shell](LPCWSTR) { shell.reset(new ShellRecorder); };
    m_job.Start(m_ui);

    const std::wstring folder = std::wstring(m_job.m_strOutputFolder) + L"\\";
    // An entry is the path the page would have had, a tab, the reason and a line end. The name
    // uses the page number, so index 1 gives 2.tif.
    EXPECT_EQ(log.Text(), folder + L"2.tif\t写入失败\r\n");
    EXPECT_TRUE(fixtures::FileExists(folder + L"1.tif"));
    EXPECT_FALSE(fixtures::FileExists(folder + L"2.tif"));
    // A lost page does not stop the split: the page behind it is still written.
    EXPECT_TRUE(fixtures::FileExists(folder + L"3.tif"));
    EXPECT_EQ(m_ui.Shown(),
              (std::vector<std::wstring>{L"wait", L"question: 转换完毕。您想查看错误记录吗？", L"end wait"}));
    ASSERT_EQ(ShellRecorder::Calls().size(), 1u); // Yes opens the log
    EXPECT_EQ(ShellRecorder::Calls()[0].file, std::wstring(g_ErrorLog.m_szPath));
    // Stops recording before the second split, which has no log to open.
    shell.reset();

    ASSERT_TRUE(fixtures::WriteTiff(m_source, Pages(2)));
    PageUiRecorder ui;
    m_job.Start(ui);
    EXPECT_EQ(ui.Shown(), (std::vector<std::wstring>{L"wait", L"message: 拆分完成。", L"end wait"}));
    EXPECT_EQ(GetErrorLogCount(), 0);
}

namespace {

// Grey pages whose strips lie inside the file, except those of the pages listed, whose strip
// starts inside and ends past the end of the file.
std::vector<uint8_t> PagesWithStripsPastTheEnd(int count, std::vector<int> pastTheEnd) {
    // Builds the whole file for a given offset of the late strips. It runs twice: once to measure,
    // once with the offset that the measured length gives.
    auto build = [&](uint32_t lateOffset) {
        fixtures::RawTiffBuilder builder;
        uint32_t data = builder.AddData(std::vector<uint8_t>(64, 0x40));
        for (int page = 0; page < count; ++page) {
            bool late = std::find(pastTheEnd.begin(), pastTheEnd.end(), page) != pastTheEnd.end();
            int dir = builder.AddGreyDirectory(late ? lateOffset : data);
            if (dir > 0)
                builder.LinkDirectory(dir - 1, dir);
        }
        return builder.Build();
    };
    // The offsets take as many bytes whatever their value, so the first build gives the length.
    const size_t length = build(8).size();
    // 16 bytes of a late strip are inside the file. With a length of 500 the strip would start at
    // 484 and find nothing after byte 499.
    return build(static_cast<uint32_t>(length - 16));
}

// Returns the names sorted, without subfolders. A folder that does not exist gives an empty list
// too, the same as an empty folder.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already delivered an entry, so the body runs before the next one is
    // fetched. "." and ".." are folders and drop out with the rest.
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// A folder path of exactly `length` characters under root, in pieces short enough for folder names.
std::wstring FolderOfLength(const std::wstring& root, size_t length) {
    std::wstring folder = root;
    while (folder.size() < length) {
        const size_t rest = length - folder.size() - 1; // behind the next backslash
        // With 101 characters left, a piece of 100 would leave room for a bare backslash and no
        // name. Taking 98 avoids that: from 99 to 201, rest is 201 - 99 - 1 = 101, the piece
        // brings the path to 198, and the next round adds a backslash and two characters.
        folder += L"\\" + std::wstring(rest <= 100 ? rest : rest == 101 ? 98 : 100, L'x');
    }
    return folder;
}

} // namespace

// A page lost is never a finished split, even when the log cannot take its entry (the program's
// folder may be read-only): the question comes instead of the completion message.
TEST_F(SplitJobTest, PagesWhoseStripsEndPastTheEndOfTheFileAreNotAFinishedSplit) {
    struct Case {
        const char* name;
        int pages;
        std::vector<int> pastTheEnd;
        std::vector<std::wstring> written;
    } cases[] = {
        {"one page", 1, {0}, {}},
        {"the middle page", 3, {1}, {L"1.tif", L"3.tif"}},
    };
    m_job.m_nDigits = 0;
    for (bool withLog : {true, false}) {
        for (const Case& c : cases) {
            // Declared before the log, so the log object is destroyed while its folder still
            // exists.
            TempFolder out;
            std::unique_ptr<LogInFolder> log(withLog ? new LogInFolder(out) : nullptr);
            ASSERT_TRUE(fixtures::WriteFileBytes(m_source, PagesWithStripsPastTheEnd(c.pages, c.pastTheEnd)));
            // A subfolder, so that a log file kept in `out` does not appear among the pages that
            // FilesIn lists.
            const std::wstring folder = out.Path(L"pages");
            m_job.m_strOutputFolder = folder.c_str();
            PageUiRecorder ui;
            m_job.Start(ui);
            EXPECT_EQ(ui.Shown(),
                      (std::vector<std::wstring>{L"wait", L"question: 转换完毕。您想查看错误记录吗？", L"end wait"}))
                << c.name << (withLog ? "" : ", no log");
            // A page that failed partway must leave no file behind; in the one-page case the
            // folder holds nothing.
            EXPECT_EQ(FilesIn(folder), c.written) << c.name;
            if (log) {
                std::wstring expected;
                for (int page : c.pastTheEnd)
                    expected += folder + L"\\" + std::to_wstring(page + 1) + L".tif\t写入失败\r\n";
                EXPECT_EQ(log->Text(), expected) << c.name;
            }
        }
    }
}

// The longest page name decides whether the folder will do, and it is asked before any page is
// written: nine pages fit behind this folder, the tenth's name would not.
TEST_F(SplitJobTest, AFolderWithoutRoomForTheLastPageNameIsRefusedBeforeAnyPageIsWritten) {
    LogInFolder log(m_folder);
    // 260 - 1 - 6 = 253 characters. "\9.tif" brings that to 259, which with the terminating null
    // fills MAX_PATH exactly; "\10.tif" needs one more.
    const std::wstring folder = FolderOfLength(m_folder.Root(), MAX_PATH - 1 - 6); // room for "\\9.tif"
    ASSERT_TRUE(CreateFolderPath((folder + L"\\").c_str()));
    m_job.m_nDigits = 0;
    m_job.m_strOutputFolder = folder.c_str();
    // Ten pages come first, so that the folder is still empty when the refusal is checked.
    for (int pages : {10, 9}) {
        ASSERT_TRUE(fixtures::WriteTiff(m_source, Pages(pages)));
        PageUiRecorder ui;
        m_job.Start(ui);
        if (pages == 10) {
            // The wait cursor comes before this refusal, unlike the one for a folder that cannot
            // be made: the page count, and with it the longest name, is known after the source has
            // been opened.
            EXPECT_EQ(ui.Shown(), (std::vector<std::wstring>{
                                      L"wait", L"message: 不能创建指定的TIFF文件夹，请重新选择。", L"end wait"}));
            EXPECT_EQ(FilesIn(folder), std::vector<std::wstring>{});
        } else {
            EXPECT_EQ(ui.Shown(), (std::vector<std::wstring>{L"wait", L"message: 拆分完成。", L"end wait"}));
            EXPECT_EQ(FilesIn(folder).size(), 9u);
            ExpectSamePixels(folder + L"\\9.tif", 8);
        }
    }
    EXPECT_TRUE(DeleteFileW(m_source.c_str())) << "the source was left open";
}

// The log of the merge before stays through a split that has nothing to record; a split that has
// starts the log anew with its own entries.
TEST_F(SplitJobTest, OnlyASplitThatLostPagesReplacesTheLog) {
    // Takes the place of a merge that recorded one failure, without running one.
    LogInFolder log(m_folder);
    ASSERT_TRUE(LogError(L"X:\\in\\a.tif", ERRLOG_READ_FAILED));
    const std::wstring mergeLog = log.Text();
    ASSERT_TRUE(fixtures::WriteTiff(m_source, Pages(2)));
    m_job.m_nDigits = 0;
    PageUiRecorder clean;
    m_job.Start(clean);
    EXPECT_EQ(clean.Shown(), (std::vector<std::wstring>{L"wait", L"message: 拆分完成。", L"end wait"}));
    EXPECT_EQ(log.Text(), mergeLog);

    ASSERT_TRUE(fixtures::WriteFileBytes(m_source, PagesWithStripsPastTheEnd(2, {1})));
    PageUiRecorder lost;
    m_job.Start(lost);
    EXPECT_EQ(log.Text(), std::wstring(m_job.m_strOutputFolder) + L"\\2.tif\t写入失败\r\n");
    // One entry, not two: the merge's entry went when the split recorded its first loss.
    EXPECT_EQ(GetErrorLogCount(), 1);
}

// With 0 digits, page 2 would be written over the source 2.tif while it is being read. The whole
// split is refused before page 1, although page 1 has a harmless name.
TEST_F(SplitJobTest, ASourceThatWouldBeOneOfItsOwnPagesIsLeftAlone) {
    std::wstring source = m_folder.Path(L"2.tif");
    ASSERT_TRUE(fixtures::WriteTiff(source, Pages(3)));
    std::vector<uint8_t> before = fixtures::ReadFileBytes(source);
    m_job.m_strSource = source.c_str();
    // The trailing backslash must not hide that this is the source's own folder.
    m_job.m_strOutputFolder = (m_folder.Root() + L"\\").c_str();
    m_job.m_nDigits = 0;
    m_job.Start(m_ui);
    EXPECT_EQ(m_ui.Shown(),
              (std::vector<std::wstring>{L"wait", L"message: 不能创建指定的TIFF文件夹，请重新选择。", L"end wait"}));
    EXPECT_EQ(fixtures::ReadFileBytes(source), before);
    EXPECT_FALSE(fixtures::FileExists(m_folder.Path(L"1.tif")));

    // With another digit count the names differ, and the split goes ahead.
    PageUiRecorder ui;
    // The names are now 001.tif to 003.tif, and none of them is the source.
    m_job.m_nDigits = 3;
    m_job.Start(ui);
    EXPECT_EQ(ui.Shown(), (std::vector<std::wstring>{L"wait", L"message: 拆分完成。", L"end wait"}));
    EXPECT_EQ(fixtures::ReadFileBytes(source), before);
    EXPECT_TRUE(fixtures::FileExists(m_folder.Path(L"003.tif")));
}

// Relies on the fixture's defaults, six digits and the proposed folder "book". Two pages replace
// 000001.tif and add 000002.tif; 000003.tif belongs to no page of this source and keeps its three
// bytes.
TEST_F(SplitJobTest, PagesOfAnEarlierSplitAreReplacedAndTheRestStay) {
    ASSERT_TRUE(fixtures::WriteTiff(m_source, Pages(2)));
    std::wstring out = m_folder.Path(L"book");
    CreateDirectoryW(out.c_str(), NULL);
    ASSERT_TRUE(fixtures::WriteFileBytes(out + L"\\000001.tif", {1, 2, 3}));
    ASSERT_TRUE(fixtures::WriteFileBytes(out + L"\\000003.tif", {1, 2, 3}));
    m_job.Start(m_ui);
    ExpectSamePixels(out + L"\\000001.tif", 0);
    EXPECT_EQ(fixtures::ReadFileBytes(out + L"\\000003.tif"), (std::vector<uint8_t>{1, 2, 3}));
}

// The proposal drops the extension of the file name and works on the text alone, so these paths
// need not exist. The dot in "scan.d" belongs to a folder and must not be cut at.
TEST_F(SplitJobTest, TheOutputFolderIsProposedFromTheSource) {
    m_job.UseSourceFile(L"D:\\scan\\book.tif");
    EXPECT_EQ(std::wstring(m_job.m_strSource), L"D:\\scan\\book.tif");
    EXPECT_EQ(std::wstring(m_job.m_strOutputFolder), L"D:\\scan\\book");
    m_job.UseSourceFile(L"D:\\scan\\book");
    EXPECT_EQ(std::wstring(m_job.m_strOutputFolder), L"D:\\scan\\book");
    m_job.UseSourceFile(L"D:\\scan.d\\book");
    EXPECT_EQ(std::wstring(m_job.m_strOutputFolder), L"D:\\scan.d\\book");
}

TEST_F(SplitJobTest, SettingsHaveDefaultsRangesAndAreWrittenOnlyWhenChanged) {
    CSplitJob job;
    job.LoadSettings();
    EXPECT_EQ(job.m_nDigits, 6);
    EXPECT_EQ(job.m_nJpegMode, SPLIT_JPEG_TO_JPG);
    job.SaveSettings();
    // Saving unchanged defaults writes nothing, so the INI file is not even created.
    EXPECT_FALSE(m_settings.FileExists());

    m_settings.Store(L"PARA_SPLIT_DIGITS", L"many");
    m_settings.Store(L"PARA_SPLIT_JPG2JPG", L"9");
    job.LoadSettings();
    EXPECT_EQ(job.m_nDigits, 0); // no number reads as 0
    // 9 is above the range and is brought down to the last mode, which is stored as 2.
    EXPECT_EQ(job.m_nJpegMode, SPLIT_JPEG_KEEP);
    job.SaveSettings();
    EXPECT_EQ(m_settings.Stored(L"PARA_SPLIT_DIGITS"), L"many"); // read as 0 and saved as 0: unchanged
    // The loaded mode differs from the stored 9, so this key is rewritten, while the digits key
    // beside it keeps its text.
    EXPECT_EQ(m_settings.Stored(L"PARA_SPLIT_JPG2JPG"), L"2");

    m_settings.Store(L"PARA_SPLIT_DIGITS", L"-1"); // -1 is absent: the default again
    job.LoadSettings();
    EXPECT_EQ(job.m_nDigits, 6);
}

// A source typed with forward slashes or a short name is still seen to be one of its own pages.
TEST_F(SplitJobTest, ASourceTypedAnotherWayIsStillSeenAsOneOfItsPages) {
    const std::wstring source = m_folder.Path(L"2.tif");
    ASSERT_TRUE(fixtures::WriteTiff(source, Pages(3)));
    const std::vector<uint8_t> before = fixtures::ReadFileBytes(source);
    std::wstring slashes = source;
    std::replace(slashes.begin(), slashes.end(), L'\\', L'/');
    // Where the volume keeps no short names, the call returns the long path and the second form is
    // the plain one.
    wchar_t shortFolder[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(m_folder.Root().c_str(), shortFolder, MAX_PATH), 0u);
    for (const std::wstring& typed : {slashes, std::wstring(shortFolder) + L"\\2.tif"}) {
        PageUiRecorder ui;
        m_job.m_strSource = typed.c_str();
        // The folder stays in its long form, so the two paths differ as text and match after both
        // are brought to one form.
        m_job.m_strOutputFolder = m_folder.Root().c_str();
        m_job.m_nDigits = 0;
        m_job.Start(ui);
        EXPECT_EQ(ui.Shown(), (std::vector<std::wstring>{L"wait", L"message: 不能创建指定的TIFF文件夹，请重新选择。",
                                                         L"end wait"}))
            << typed;
        EXPECT_EQ(fixtures::ReadFileBytes(source), before) << typed;
    }
}
