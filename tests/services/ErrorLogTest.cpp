#include "services/ErrorLog.h"
#include "framework/MessageBox.h"
#include "tests/framework/TempFolder.h"
#include "tests/services/HangingUpPipe.h"
#include "tests/services/ShellRecorder.h"

#include <gtest/gtest.h>

namespace {

// The UTF-16 little-endian mark as raw bytes, because the tests compare the file as bytes and not
// as text.
const std::string kBom = "\xFF\xFE";

std::string Line(const std::wstring& path, const std::wstring& message) {
    return Utf16Bytes(path + L"\t" + message + L"\r\n");
}

} // namespace

// Gives each test a log path in its own temporary folder and the state of a run that has logged
// nothing yet. Tests that move the path need not restore it, since TearDown replaces the whole
// global.
class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // lstrcpyW does not check the length, so the temporary path has to fit m_szPath.
        lstrcpyW(g_ErrorLog.m_szPath, m_folder.Path(L"app_log.txt").c_str());
        g_ErrorLog.m_nCount = 0;
        g_ErrorLog.m_szLastFile[0] = L'\0';
    }
    void TearDown() override { g_ErrorLog = CErrorLog(); }

    // Reads through the current m_szPath, so it follows a test that has pointed the log elsewhere.
    std::string LogBytes() const { return TempFolder::ReadBytes(g_ErrorLog.m_szPath); }

    TempFolder m_folder;
};

TEST_F(ErrorLogTest, FirstEntryStartsTheFileWithTheBom) {
    EXPECT_TRUE(LogError(L"X:\\in\\a.tif", ERRLOG_READ_FAILED));
    EXPECT_EQ(kBom + Line(L"X:\\in\\a.tif", L"读取失败"), LogBytes());
    EXPECT_EQ(1, GetErrorLogCount());
    EXPECT_TRUE(LogError(L"X:\\in\\b.jpg", ERRLOG_UNKNOWN_TYPE));
    // The second line follows directly; the mark is written once, at the start of the file.
    EXPECT_EQ(kBom + Line(L"X:\\in\\a.tif", L"读取失败") + Line(L"X:\\in\\b.jpg", L"文件类型无法识别"), LogBytes());
    EXPECT_EQ(2, GetErrorLogCount());
}

TEST_F(ErrorLogTest, TheFirstEntryOfARunEmptiesAnOldLog) {
    // The file exists while the count is 0, which is how a log from an earlier run looks. Its
    // content must be gone afterwards.
    ASSERT_TRUE(TempFolder::WriteBytes(g_ErrorLog.m_szPath, kBom + Line(L"old.tif", L"添加失败")));
    EXPECT_TRUE(LogError(L"D:\\out.tif", ERRLOG_CREATE_FAILED));
    EXPECT_EQ(kBom + Line(L"D:\\out.tif", L"创建失败"), LogBytes());
}

TEST_F(ErrorLogTest, ARepeatOfThePreviousPathIsDroppedIgnoringCase) {
    EXPECT_TRUE(LogError(L"X:\\in\\A.TIF", ERRLOG_EMPTY_FILE));
    // The error code plays no part in the comparison: the same path with another code is dropped
    // as well.
    EXPECT_FALSE(LogError(L"X:\\in\\A.TIF", ERRLOG_ADD_FAILED));
    EXPECT_FALSE(LogError(L"x:\\in\\a.tif", ERRLOG_ADD_FAILED));
    EXPECT_EQ(kBom + Line(L"X:\\in\\A.TIF", L"是空文件"), LogBytes());
    EXPECT_EQ(1, GetErrorLogCount());
}

TEST_F(ErrorLogTest, OnlyTheImmediatelyPrecedingEntryCounts) {
    EXPECT_TRUE(LogError(L"A", ERRLOG_ADD_FAILED));
    EXPECT_TRUE(LogError(L"B", ERRLOG_DAMAGED));
    // B is now the remembered path, so A counts as new again.
    EXPECT_TRUE(LogError(L"A", ERRLOG_ADD_FAILED));
    EXPECT_EQ(kBom + Line(L"A", L"添加失败") + Line(L"B", L"文件损坏") + Line(L"A", L"添加失败"), LogBytes());
    EXPECT_EQ(3, GetErrorLogCount());
}

TEST_F(ErrorLogTest, EmptyOrUnusablePathsWriteNothing) {
    // MAX_PATH characters leave no room for the closing zero in a buffer of MAX_PATH.
    std::wstring longPath(MAX_PATH, L'a');
    EXPECT_FALSE(LogError(NULL, ERRLOG_ADD_FAILED));
    EXPECT_FALSE(LogError(L"", ERRLOG_ADD_FAILED));
    EXPECT_FALSE(LogError(longPath.c_str(), ERRLOG_ADD_FAILED));
    // Codes run from 0 to 25, so 26 and -1 are the nearest values outside the range.
    EXPECT_FALSE(LogError(L"a.tif", 26));
    EXPECT_FALSE(LogError(L"a.tif", -1));
    EXPECT_EQ(0, GetErrorLogCount());
    EXPECT_FALSE(TempFolder::Exists(g_ErrorLog.m_szPath));
}

TEST_F(ErrorLogTest, ResetDeletesTheLogAndTheNextEntryStartsAgain) {
    ASSERT_TRUE(LogError(L"A", ERRLOG_ADD_FAILED));
    ResetErrorLog();
    EXPECT_FALSE(TempFolder::Exists(g_ErrorLog.m_szPath));
    EXPECT_EQ(0, GetErrorLogCount());
    // Had the reset kept the last path, this A would be dropped as a repeat.
    EXPECT_TRUE(LogError(L"A", ERRLOG_DAMAGED)); // the repeat rule starts over too
    EXPECT_TRUE(LogError(L"B", ERRLOG_DAMAGED));
    EXPECT_EQ(kBom + Line(L"A", L"文件损坏") + Line(L"B", L"文件损坏"), LogBytes());
}

// Forgetting the entries keeps the file until there is something new to record.
TEST_F(ErrorLogTest, ForgottenEntriesLeaveTheFileUntilTheNextEntryStartsItAgain) {
    ASSERT_TRUE(LogError(L"A", ERRLOG_ADD_FAILED));
    ForgetErrorLogEntries();
    EXPECT_EQ(0, GetErrorLogCount());
    EXPECT_EQ(kBom + Line(L"A", L"添加失败"), LogBytes());
    EXPECT_TRUE(LogError(L"A", ERRLOG_WRITE_FAILED)); // the repeat rule starts over too
    EXPECT_EQ(kBom + Line(L"A", L"写入失败"), LogBytes());
    EXPECT_EQ(1, GetErrorLogCount());
}

TEST_F(ErrorLogTest, AppendingToALogEmptiedMeanwhileWritesTheBomAgain) {
    ASSERT_TRUE(LogError(L"A", ERRLOG_ADD_FAILED));
    // The count is still 1, so the next entry is an append. The mark must therefore depend on the
    // file being empty and not on the count.
    ASSERT_TRUE(TempFolder::WriteBytes(g_ErrorLog.m_szPath, ""));
    EXPECT_TRUE(LogError(L"B", ERRLOG_ADD_FAILED));
    EXPECT_EQ(kBom + Line(L"B", L"添加失败"), LogBytes());
}

TEST_F(ErrorLogTest, AnEntryThatCannotBeWrittenIsLostAndNotCounted) {
    ASSERT_TRUE(LogError(L"A", ERRLOG_ADD_FAILED));
    // Deleted by someone else while entries are counted: the append finds no file.
    DeleteFileW(g_ErrorLog.m_szPath);
    // With a count of 1 LogError does not create the file again, so the entry fails and the count
    // stays.
    EXPECT_FALSE(LogError(L"B", ERRLOG_ADD_FAILED));
    EXPECT_EQ(1, GetErrorLogCount());
    EXPECT_FALSE(TempFolder::Exists(g_ErrorLog.m_szPath));

    // Locked by another program.
    ResetErrorLog();
    ASSERT_TRUE(TempFolder::WriteBytes(g_ErrorLog.m_szPath, "locked"));
    // Share mode 0 makes every other attempt to open the file fail until the handle is closed.
    HANDLE hLock = CreateFileW(g_ErrorLog.m_szPath, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hLock);
    EXPECT_FALSE(LogError(L"C", ERRLOG_ADD_FAILED));
    CloseHandle(hLock);
    EXPECT_EQ(0, GetErrorLogCount());
    EXPECT_EQ("locked", LogBytes());
    // Not remembered as the last file, so the same file is tried again.
    EXPECT_TRUE(LogError(L"C", ERRLOG_ADD_FAILED));

    // A log in a folder that does not exist.
    lstrcpyW(g_ErrorLog.m_szPath, m_folder.Path(L"gone\\app_log.txt").c_str());
    // The successful entry above raised the count; 0 makes LogError try to create the file, which
    // fails without its folder.
    g_ErrorLog.m_nCount = 0;
    EXPECT_FALSE(LogError(L"D", ERRLOG_ADD_FAILED));
    EXPECT_EQ(0, GetErrorLogCount());
}

TEST_F(ErrorLogTest, AnEntryThatFailsPartWayIsNotCountedAndIsTriedAgain) {
    HangingUpPipe pipe;
    ASSERT_TRUE(pipe.IsReady());
    lstrcpyW(g_ErrorLog.m_szPath, pipe.Path()); // opens, but takes no data
    EXPECT_FALSE(LogError(L"A", ERRLOG_ADD_FAILED));
    EXPECT_EQ(0, GetErrorLogCount());
    // The path may be remembered only after the whole entry is written, or the retry below would
    // be dropped as a repeat.
    EXPECT_STREQ(L"", g_ErrorLog.m_szLastFile);

    lstrcpyW(g_ErrorLog.m_szPath, m_folder.Path(L"app_log.txt").c_str());
    EXPECT_TRUE(LogError(L"A", ERRLOG_ADD_FAILED));
    EXPECT_EQ(kBom + Line(L"A", L"添加失败"), LogBytes());
}

TEST_F(ErrorLogTest, EveryCodeHasItsMessage) {
    // The position in this array is the code, so the order has to match the values of the ERRLOG_
    // constants.
    const wchar_t* const messages[] = {
        L"创建失败",
        L"打开失败",
        L"写入失败",
        L"读取失败",
        L"添加失败",
        L"文件类型无法识别",
        L"内存不足",
        L"文件损坏",
        L"文件包含图像",
        L"文件包含HTML内容",
        L"文件包含PDF内容",
        L"文件不包含PDF内容",
        L"文件不存在",
        L"可能出现黑线",
        L"JPG数据错误，请修复",
        L"不是有效的JPG文件",
        L"修复失败，请用其他软件转存",
        L"是空文件",
        L"数据太少，无法修复，请重新下载",
        L"文件可能没有下完，或数据损坏",
        L"是索引文件，不能合并",
        L"是多页文件，不能建索引",
        L"是6xH文件，请先解密",
        L"是FFH文件，没救的，删了吧",
        L"缺少插图",
        L"转换失败",
    };
    // A code added without a message here stops the build.
    static_assert(sizeof(messages) / sizeof(messages[0]) == ERRLOG_CODE_COUNT, "26 messages");
    std::string expected = kBom;
    for (int code = 0; code < ERRLOG_CODE_COUNT; code++) {
        // Each code gets a path of its own, f0, f1 and so on, so that the rule against repeats
        // drops none.
        std::wstring path = L"f" + std::to_wstring(code);
        EXPECT_TRUE(LogError(path.c_str(), code));
        expected += Line(path, messages[code]);
    }
    EXPECT_EQ(expected, LogBytes());
}

TEST(ErrorLogPathTest, IsTheProgramPathWithoutExtensionPlusLogSuffix) {
    WCHAR szPath[MAX_PATH];
    EXPECT_TRUE(MakeErrorLogPath(L"D:\\tools\\app.exe", szPath));
    EXPECT_STREQ(L"D:\\tools\\app_log.txt", szPath);
    // The dot belongs to the folder name, so it must not be taken for the start of an extension.
    EXPECT_TRUE(MakeErrorLogPath(L"D:\\tools.v2\\app", szPath));
    EXPECT_STREQ(L"D:\\tools.v2\\app_log.txt", szPath);
    // The path has 3 + 250 + 4 = 257 characters and fits by itself. Without .exe and with _log.txt
    // it would have 253 + 8 = 261, too many for MAX_PATH, so the result is emptied.
    std::wstring nearlyFull = L"D:\\" + std::wstring(MAX_PATH - 10, L'a') + L".exe";
    EXPECT_FALSE(MakeErrorLogPath(nearlyFull.c_str(), szPath));
    EXPECT_STREQ(L"", szPath);
    EXPECT_FALSE(MakeErrorLogPath(std::wstring(MAX_PATH + 5, L'a').c_str(), szPath));
}

TEST(ErrorLogPathTest, InitErrorLogPathUsesThisProgramAndForgetsEntries) {
    g_ErrorLog.m_nCount = 5;
    lstrcpyW(g_ErrorLog.m_szLastFile, L"A");
    InitErrorLogPath();
    std::wstring path = g_ErrorLog.m_szPath;
    std::wstring suffix = L"\\services_tests_log.txt";
    // A shorter path would make the subtraction in the next line wrap around.
    ASSERT_GT(path.size(), suffix.size());
    EXPECT_EQ(suffix, path.substr(path.size() - suffix.size()));
    EXPECT_EQ(0, GetErrorLogCount());
    EXPECT_STREQ(L"", g_ErrorLog.m_szLastFile);
    // No fixture tidies up here, so the test puts the global back itself.
    g_ErrorLog = CErrorLog();
}

namespace {

struct Box {
    std::wstring text, caption;
    UINT type;
};
// Global because the hook is a plain function without a context argument; a test clears it before
// use.
std::vector<Box> g_boxes;

// Stands in for the message box: it copies the texts, shows nothing and answers IDOK at once.
int CaptureBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    g_boxes.push_back({text, caption, type});
    return IDOK;
}

} // namespace

TEST_F(ErrorLogTest, ViewErrorLogTellsWhenThereIsNoLog) {
    ShellRecorder recorder;
    g_boxes.clear();
    AfxMessageBoxHook pfnPrevious = AfxSetMessageBoxHook(CaptureBox);
    ViewErrorLog();
    // Restored before the first ASSERT, which would leave the test early and keep the hook in
    // place for later tests.
    AfxSetMessageBoxHook(pfnPrevious);
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(L"抱歉，目前没有日志可看。", g_boxes[0].text);
    EXPECT_EQ(L"services_tests", g_boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION), g_boxes[0].type);
    EXPECT_TRUE(ShellRecorder::Calls().empty());
}

TEST_F(ErrorLogTest, ViewErrorLogOpensTheLogThatAnEarlierRunLeft) {
    ShellRecorder recorder;
    ASSERT_TRUE(TempFolder::WriteBytes(g_ErrorLog.m_szPath, kBom + Line(L"A", L"添加失败")));
    // No entry was made in this run, so finding the log has to rest on the file and not on the
    // count.
    ASSERT_EQ(0, GetErrorLogCount());
    ViewErrorLog();
    ASSERT_EQ(1u, ShellRecorder::Calls().size());
    EXPECT_EQ(g_ErrorLog.m_szPath, ShellRecorder::Calls()[0].file);
    EXPECT_EQ(0, lstrcmpiW(m_folder.Root().c_str(), ShellRecorder::Calls()[0].folder.c_str()));
    EXPECT_EQ(SW_SHOWNORMAL, ShellRecorder::Calls()[0].show);
}
