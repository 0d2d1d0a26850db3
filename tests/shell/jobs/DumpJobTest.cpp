/*
 * Runs the dump job and the two view helpers against real files in a temporary folder and compares
 * what reached the page and the shell. The fixture writes a two-page TIFF and hands it to the job;
 * a test then changes the source or the result, calls Start and compares the recorder's whole
 * event list, so an extra, missing or reordered event fails. Shell calls are read through the
 * static ShellRecorder::Calls(), which keeps growing within a test until it is cleared.
 */
#include "shell/jobs/DumpJob.h"

#include <gtest/gtest.h>

#include "tests/services/ShellRecorder.h"
#include "tests/shell/jobs/PageTestSupport.h"
#include "tests/support/TiffFixtures.h"

using fixtures::TempFolder;
using pagetest::PageUiRecorder;

namespace {

std::string FileText(const std::wstring& path) {
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// m_folder is declared first, so it exists when the constructor body builds the source path and is
// destroyed last, after the job and the recorders.
class DumpJobTest : public ::testing::Test {
protected:
    DumpJobTest() {
        m_source = m_folder.Path(L"book.tif");
        // EXPECT, not ASSERT: the fatal form returns from the function and does not compile in a
        // constructor.
        EXPECT_TRUE(fixtures::WriteTiff(m_source, {fixtures::TiffPage(), fixtures::TiffPage()}));
        // This also proposes a result beside the source, here book.txt in the same folder, which
        // tests replace by setting m_strResult afterwards.
        m_job.UseSourceFile(m_source.c_str());
    }

    TempFolder m_folder;
    ShellRecorder m_shell;
    std::wstring m_source;
    CDumpJob m_job;
    PageUiRecorder m_ui;
};

} // namespace

TEST_F(DumpJobTest, WritesTheTextOpensItAndThenSaysDone) {
    m_job.m_strResult = m_folder.Path(L"new\\dump.txt").c_str(); // the folder is created
    size_t shellCallsAtMessage = 0;
    // The two recorders keep separate lists, so the number of shell calls is noted at the moment
    // the message shows; 1 means the file was already opened, 0 would mean the message came first.
    m_ui.onMessage = [&](LPCWSTR) { shellCallsAtMessage = ShellRecorder::Calls().size(); };
    m_job.Start(m_ui);

    std::string text = FileText(m_folder.Path(L"new\\dump.txt"));
    // Position 0 means that nothing precedes the first heading, no byte order mark or blank line;
    // page 2 must start on a new line after CR LF.
    EXPECT_EQ(text.find("Page 1 TIFF Directory"), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\r\nPage 2 TIFF Directory"), std::string::npos);
    EXPECT_EQ(m_ui.events, (std::vector<std::wstring>{L"wait", L"progress: 正在导出...", L"message: 导出完成。",
                                                      L"progress: ", L"end wait"}));
    ASSERT_EQ(ShellRecorder::Calls().size(), 1u);
    EXPECT_EQ(ShellRecorder::Calls()[0].file, m_folder.Path(L"new\\dump.txt"));
    EXPECT_EQ(shellCallsAtMessage, 1u); // the text opens before the message shows
}

TEST_F(DumpJobTest, ChecksComeInOrderAndLeaveTheResultAlone) {
    std::wstring plain = m_folder.Path(L"plain");
    // This file plays two parts: it is the result in the first two cases, whose four bytes must
    // survive, and a parent folder that cannot exist in the fourth.
    ASSERT_TRUE(fixtures::WriteFileBytes(plain, {'k', 'e', 'e', 'p'}));
    CreateDirectoryW(m_folder.Path(L"folder.txt").c_str(), NULL);
    struct Case {
        std::wstring source, result;
        const wchar_t* message;
    } cases[] = {
        {L"", plain, L"请先选择需要处理的TIFF文件。"},
        {m_folder.Path(L"gone.tif"), plain, L"原先选择的TIFF文件已经不存在，请重新选择。"},
        {m_source, L"", L"请先选择结果文件。"},
        {m_source, plain + L"\\x.txt", L"不能创建指定的结果文件，请重新选择。"},           // no folder can be made
        {m_source, m_folder.Path(L"folder.txt"), L"不能创建指定的结果文件，请重新选择。"}, // a folder
        {m_source, m_folder.Path(L"BOOK.TIF"), L"不能创建指定的结果文件，请重新选择。"},   // the source itself
    };
    // Taken before the loop because the last case names the source as its own result, differing
    // only in case; opening that for writing would empty the source.
    std::vector<uint8_t> source = fixtures::ReadFileBytes(m_source);
    for (const Case& c : cases) {
        PageUiRecorder ui;
        // The fields are set directly because UseSourceFile would replace the result with its own
        // proposal.
        m_job.m_strSource = c.source.c_str();
        m_job.m_strResult = c.result.c_str();
        m_job.Start(ui);
        EXPECT_EQ(ui.events, std::vector<std::wstring>{std::wstring(L"message: ") + c.message}) << c.message;
    }
    EXPECT_EQ(FileText(plain), "keep");
    EXPECT_EQ(fixtures::ReadFileBytes(m_source), source);
    EXPECT_TRUE(ShellRecorder::Calls().empty());
}

// A source that is no classic TIFF is refused before the result is opened, so an earlier result
// stays as it was and nothing reports a finished dump.
TEST_F(DumpJobTest, ASourceThatIsNoTiffIsRefusedAndAnEarlierResultStays) {
    std::wstring text = m_folder.Path(L"notes.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(text, {'n', 'o', 't', ' ', 'a', ' ', 'T', 'I', 'F', 'F'}));
    std::wstring big = m_folder.Path(L"big.tif");
    // "w8" is libtiff's mode for BigTIFF, a valid file with another header version, which the job
    // refuses just like plain text.
    ASSERT_TRUE(fixtures::WriteTiff(big, {fixtures::TiffPage()}, "w8"));
    std::wstring empty = m_folder.Path(L"empty.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(empty, {}));
    for (const std::wstring& source : {text, big, empty}) {
        PageUiRecorder ui;
        m_job.UseSourceFile(source.c_str());
        // Each pass gets its own proposed result (notes.txt, big.txt, empty.txt), so the "old"
        // bytes go exactly where a dump would have been written.
        const std::wstring result(m_job.m_strResult);
        ASSERT_TRUE(fixtures::WriteFileBytes(result, {'o', 'l', 'd'}));
        m_job.Start(ui);
        EXPECT_EQ(FileText(result), "old") << result;
        EXPECT_EQ(ui.events, (std::vector<std::wstring>{L"message: 源文件打开失败。"})) << source;
    }
    // Neither is a folder made for a result that would not be written.
    m_job.UseSourceFile(text.c_str());
    // Set after UseSourceFile, which would otherwise overwrite it with notes.txt beside the
    // source.
    m_job.m_strResult = m_folder.Path(L"new\\notes.txt").c_str();
    m_job.Start(m_ui);
    EXPECT_EQ(GetFileAttributesW(m_folder.Path(L"new").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ShellRecorder::Calls().empty());
}

TEST_F(DumpJobTest, TheResultIsProposedFromTheSource) {
    m_job.UseSourceFile(L"D:\\scan\\book.tif");
    EXPECT_EQ(std::wstring(m_job.m_strResult), L"D:\\scan\\book.txt");
    m_job.UseSourceFile(L"D:\\scan\\book");
    EXPECT_EQ(std::wstring(m_job.m_strResult), L"D:\\scan\\book.txt");
    // The dot in the folder name must not be taken for the start of an extension: the folder stays
    // scan.v2 and just .tiff becomes .txt.
    m_job.UseSourceFile(L"D:\\scan.v2\\book.tiff");
    EXPECT_EQ(std::wstring(m_job.m_strResult), L"D:\\scan.v2\\book.txt");
    EXPECT_EQ(std::wstring(m_job.m_strSource), L"D:\\scan.v2\\book.tiff");
}

TEST(ViewTest, TheViewButtonsOpenWhatExistsAndSayWhyNot) {
    TempFolder folder;
    ShellRecorder shell;
    std::wstring file = folder.Path(L"a.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(file, {1}));
    // Both helpers share a signature, so one table drives them through a function pointer. An
    // existing file handed to ViewFolder counts as a missing folder.
    struct Case {
        void (*view)(CPageUi&, LPCWSTR);
        std::wstring path;
        const wchar_t* message; // NULL: opened
    } cases[] = {
        {ViewFile, L"", L"请先选择需要查看的文件。"},
        {ViewFile, folder.Path(L"b.tif"), L"抱歉，此文件不存在或尚未创建。"},
        {ViewFile, file, NULL},
        {ViewFolder, L"", L"请先选择需要查看的文件夹。"},
        {ViewFolder, file, L"抱歉，此文件夹不存在或尚未创建。"},
        {ViewFolder, folder.Root(), NULL},
    };
    for (const Case& c : cases) {
        PageUiRecorder ui;
        // The recorder outlives the cases: without clearing, the second successful opening would
        // find 2 calls instead of 1.
        ShellRecorder::Calls().clear();
        c.view(ui, c.path.c_str());
        if (c.message) {
            EXPECT_EQ(ui.events, std::vector<std::wstring>{std::wstring(L"message: ") + c.message});
            EXPECT_TRUE(ShellRecorder::Calls().empty());
        } else {
            EXPECT_TRUE(ui.events.empty());
            ASSERT_EQ(ShellRecorder::Calls().size(), 1u);
            EXPECT_EQ(ShellRecorder::Calls()[0].file, c.path);
        }
    }
}
