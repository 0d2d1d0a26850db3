#include "services/FileHelpers.h"
#include "framework/MessageBox.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"
#include "tests/framework/TempFolder.h"
#include "tests/services/HangingUpPipe.h"
#include "tests/services/ShellRecorder.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <stdlib.h>

namespace {

// The application's main window as the shell calls see it; the handle is never used as a window.
class FakeMainWindow {
public:
    explicit FakeMainWindow(HWND hWnd) {
        m_wnd.Attach(hWnd);
        m_app.m_pMainWnd = &m_wnd;
    }
    ~FakeMainWindow() {
        // The pointer is cleared and the handle detached before the members are destroyed, so that
        // neither a dangling window nor the made-up handle is left for their destructors.
        m_app.m_pMainWnd = NULL;
        m_wnd.Detach();
    }

private:
    CWinApp m_app;
    CWnd m_wnd;
};

} // namespace

class FileHelpersTest : public ::testing::Test {
protected:
    TempFolder m_folder;
};

TEST_F(FileHelpersTest, ReadWholeFileReturnsTheBytesInAHeapBuffer) {
    std::wstring path = m_folder.Path(L"in.bin");
    // The length is given because the data begins with a zero byte. Ten bytes are the four
    // escapes, the five characters of " data" and the literal's own closing zero.
    std::string bytes("\x00\x01\xFF\xFE data", 10);
    ASSERT_TRUE(TempFolder::WriteBytes(path, bytes));
    BYTE* pData = reinterpret_cast<BYTE*>(1);
    UINT nSize = 99;
    EXPECT_EQ(10u, ReadWholeFile(path.c_str(), &pData, &nSize));
    ASSERT_NE(nullptr, pData);
    EXPECT_EQ(10u, nSize);
    EXPECT_EQ(bytes, std::string(reinterpret_cast<char*>(pData), nSize));
    // The buffer belongs to the caller and is released with free, not delete.
    free(pData);
}

TEST_F(FileHelpersTest, ReadWholeFileFailsOnEmptyMissingAndLockedFiles) {
    std::wstring empty = m_folder.Path(L"empty.bin");
    std::wstring locked = m_folder.Path(L"locked.bin");
    ASSERT_TRUE(TempFolder::WriteBytes(empty, ""));
    ASSERT_TRUE(TempFolder::WriteBytes(locked, "abc"));
    HANDLE hLock = CreateFileW(locked.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hLock);
    // The last entry is an empty path. All four must fail in the same way, with a null buffer and
    // size 0 in place of the junk.
    for (const std::wstring& path : {empty, locked, m_folder.Path(L"missing.bin"), std::wstring()}) {
        BYTE* pData = reinterpret_cast<BYTE*>(1);
        UINT nSize = 99;
        EXPECT_EQ(0u, ReadWholeFile(path.c_str(), &pData, &nSize));
        EXPECT_EQ(nullptr, pData);
        EXPECT_EQ(0u, nSize);
    }
    CloseHandle(hLock);
    // Both outputs may be null; the call then just reports 0.
    EXPECT_EQ(0u, ReadWholeFile(empty.c_str(), NULL, NULL));
}

TEST_F(FileHelpersTest, ReadWholeFileWithOneOutputMissingClearsTheOther) {
    std::wstring path = m_folder.Path(L"in.bin");
    ASSERT_TRUE(TempFolder::WriteBytes(path, "abc"));
    BYTE* pData = reinterpret_cast<BYTE*>(1);
    UINT nSize = 99;
    // Without a place for the size the read counts as failed even though the file is readable, and
    // no buffer is handed out that the caller would have to free.
    EXPECT_EQ(0u, ReadWholeFile(path.c_str(), &pData, NULL));
    EXPECT_EQ(nullptr, pData); // a caller that tests the buffer sees the failure
    EXPECT_EQ(0u, ReadWholeFile(path.c_str(), NULL, &nSize));
    EXPECT_EQ(0u, nSize);
}

TEST_F(FileHelpersTest, WriteWholeFileReplacesTheContent) {
    std::wstring path = m_folder.Path(L"out.jpg");
    ASSERT_TRUE(TempFolder::WriteBytes(path, "a much longer old content"));
    // The old content is longer than the 3 new bytes, so this also shows that the file is cut and
    // not just overwritten at its start.
    EXPECT_TRUE(WriteWholeFile(path.c_str(), "\xFF\xD8\xFF", 3));
    EXPECT_EQ("\xFF\xD8\xFF", TempFolder::ReadBytes(path));
    // Writing no bytes is a success and leaves an empty file.
    EXPECT_TRUE(WriteWholeFile(path.c_str(), "", 0));
    EXPECT_EQ("", TempFolder::ReadBytes(path));
}

TEST_F(FileHelpersTest, WriteWholeFileFailsOnLockedFileOrMissingFolder) {
    std::wstring path = m_folder.Path(L"out.jpg");
    ASSERT_TRUE(TempFolder::WriteBytes(path, "keep"));
    HANDLE hLock = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hLock);
    BOOL bOpened = TRUE;
    EXPECT_FALSE(WriteWholeFile(path.c_str(), "new", 3, &bOpened));
    EXPECT_FALSE(bOpened); // what is there is not the caller's
    CloseHandle(hLock);
    EXPECT_EQ("keep", TempFolder::ReadBytes(path));
    EXPECT_FALSE(WriteWholeFile(m_folder.Path(L"no\\such\\out.jpg").c_str(), "new", 3));
}

TEST(WriteWholeFileTest, AFailedWriteIsReportedAsFailure) {
    HangingUpPipe pipe;
    ASSERT_TRUE(pipe.IsReady());
    BOOL bOpened = FALSE;
    EXPECT_FALSE(WriteWholeFile(pipe.Path(), "\xFF\xD8\xFF", 3, &bOpened));
    EXPECT_TRUE(bOpened); // opened, then the write failed
}

TEST_F(FileHelpersTest, CreateFolderPathCreatesEveryFolderBeforeTheLastBackslash) {
    // The part after the last backslash counts as a file name and is not created, so only a and
    // a\\b appear.
    std::wstring file = m_folder.Path(L"a\\b\\c.tif");
    EXPECT_TRUE(CreateFolderPath(file.c_str()));
    EXPECT_TRUE(TempFolder::IsFolder(m_folder.Path(L"a")));
    EXPECT_TRUE(TempFolder::IsFolder(m_folder.Path(L"a\\b")));
    EXPECT_FALSE(TempFolder::Exists(file));
    EXPECT_TRUE(CreateFolderPath(file.c_str())); // all there already

    // With a backslash at the end nothing is left over as a file name, and y is created too.
    EXPECT_TRUE(CreateFolderPath(m_folder.Path(L"x\\y\\").c_str()));
    EXPECT_TRUE(TempFolder::IsFolder(m_folder.Path(L"x\\y")));
}

TEST_F(FileHelpersTest, CreateFolderPathStopsAtAFileInTheWay) {
    ASSERT_TRUE(TempFolder::WriteBytes(m_folder.Path(L"a"), "file"));
    EXPECT_FALSE(CreateFolderPath(m_folder.Path(L"a\\b\\c.tif").c_str()));
    EXPECT_FALSE(TempFolder::Exists(m_folder.Path(L"a\\b")));
}

TEST_F(FileHelpersTest, CreateFolderPathOfARelativePathWorksInTheCurrentFolder) {
    WCHAR szSaved[MAX_PATH];
    // The current folder belongs to the whole process. It is put back before the result is
    // checked, so a failed check cannot leave later tests in the temporary folder.
    GetCurrentDirectoryW(MAX_PATH, szSaved);
    ASSERT_TRUE(SetCurrentDirectoryW(m_folder.Root().c_str()));
    BOOL bCreated = CreateFolderPath(L"a\\b\\f");
    SetCurrentDirectoryW(szSaved);
    EXPECT_TRUE(bCreated);
    EXPECT_TRUE(TempFolder::IsFolder(m_folder.Path(L"a\\b")));
    EXPECT_FALSE(TempFolder::Exists(m_folder.Path(L"a\\b\\f")));
}

TEST(CreateFolderPathTest, PrefixesThatAreNeverCreated) {
    // The start is the index at which the search for folders to create begins. In the first path
    // the server and share take 2 + 6 + 1 + 5 + 1 = 15 characters. A value of -1 means that the
    // path ends before anything below a share.
    struct {
        LPCWSTR path;
        int start;
    } cases[] = {
        {L"\\\\server\\share\\dir\\file", 15}, // scanning starts at "dir"
        {L"\\\\server\\share\\", 15},
        {L"\\\\server\\share", -1},
        {L"\\\\server", -1},
        {L"\\\\", -1},
        {L"D:\\a\\b\\c.tif", 3},
        {L"D:a\\b", 2},
        {L"D:", 2},
        {L"a\\b\\f", 0},
        {L"\\root\\f", 0},
        {L"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.start, FolderPathScanStart(c.path)) << c.path;
    // Nothing to create counts as success, whereas a null path is a failure.
    EXPECT_TRUE(CreateFolderPath(L"\\\\server\\share"));
    EXPECT_FALSE(CreateFolderPath(NULL));
    // The first folder of \root\f is the empty text, which cannot be created.
    EXPECT_FALSE(CreateFolderPath(L"\\root\\f"));
}

TEST_F(FileHelpersTest, CreateFolderPathOfAVeryLongPathFailsCleanly) {
    std::wstring path = m_folder.Root();
    for (int i = 0; i < 40; i++)
        path += L"\\folder_" + std::to_wstring(i);
    path += L"\\f.tif";
    // The names add 10 * 9 + 30 * 10 = 390 characters to the root, well past MAX_PATH.
    ASSERT_GT(path.size(), 300u);
    CreateFolderPath(path.c_str()); // the platform decides how deep it gets; it must not crash
    EXPECT_TRUE(TempFolder::IsFolder(m_folder.Path(L"folder_0")));
}

TEST(OpenWithShellTest, WorksInThePathsFolderMaximised) {
    // A drive root keeps its backslash, since "X:" alone means the current folder of that drive. A
    // path without any backslash is passed on as its own folder.
    struct {
        LPCWSTR path;
        LPCWSTR folder;
    } cases[] = {
        {L"X:\\report.txt", L"X:\\"},
        {L"X:\\dir\\name.htm", L"X:\\dir"},
        {L"\\\\server\\share\\a.txt", L"\\\\server\\share"},
        {L"name.txt", L"name.txt"},
    };
    ShellRecorder recorder;
    // Any recognisable value will do, as the handle is only compared with the owner that reaches
    // the shell.
    HWND hMain = reinterpret_cast<HWND>(0x1234);
    FakeMainWindow mainWindow(hMain);
    for (const auto& c : cases) {
        OpenWithShell(c.path);
        ASSERT_FALSE(ShellRecorder::Calls().empty());
        const ShellCall& call = ShellRecorder::Calls().back();
        EXPECT_EQ(hMain, call.owner);
        EXPECT_TRUE(call.verbNull);
        EXPECT_EQ(c.path, call.file);
        EXPECT_EQ(c.folder, call.folder) << c.path;
        EXPECT_EQ(SW_SHOWMAXIMIZED, call.show);
    }
    // The shell's result is handed back unchanged; 42 is what the recorder answers here, and
    // values above 32 mean success.
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(42), OpenWithShell(L"X:\\a.txt"));
}

TEST(OpenWithShellTest, RefusesPathsThatDoNotFitABuffer) {
    ShellRecorder recorder;
    // 3 + 300 + 4 = 307 characters do not fit MAX_PATH. All three helpers must give up before
    // calling the shell, since a shortened path could name another file.
    std::wstring longPath = L"X:\\" + std::wstring(300, L'a') + L".txt";
    EXPECT_EQ(nullptr, OpenWithShell(longPath.c_str()));
    EXPECT_FALSE(OpenFileInFolder(longPath.c_str()));
    DeleteFileSilently(longPath.c_str(), FALSE);
    EXPECT_TRUE(ShellRecorder::Calls().empty());
    EXPECT_TRUE(ShellRecorder::Deletes().empty());
}

TEST(OpenFileInFolderTest, WorksInThePathsFolderWithoutRootException) {
    ShellRecorder recorder;
    HWND hMain = reinterpret_cast<HWND>(0x1234);
    {
        // The window exists for the first call only; the later ones run without a main window and
        // must work as well.
        FakeMainWindow mainWindow(hMain);
        EXPECT_TRUE(OpenFileInFolder(L"X:\\report.txt"));
    }
    ASSERT_EQ(1u, ShellRecorder::Calls().size());
    EXPECT_EQ(hMain, ShellRecorder::Calls()[0].owner);
    // Here the root loses its backslash, unlike in OpenWithShell above.
    EXPECT_EQ(L"X:", ShellRecorder::Calls()[0].folder);
    EXPECT_EQ(SW_SHOWNORMAL, ShellRecorder::Calls()[0].show);
    EXPECT_TRUE(ShellRecorder::Calls()[0].verbNull);
    EXPECT_TRUE(OpenFileInFolder(L"X:\\logs\\app_log.txt"));
    EXPECT_EQ(L"X:\\logs", ShellRecorder::Calls()[1].folder);
    ShellRecorder::Result() = 32; // SE_ERR_DLLNOTFOUND and below are failures
    EXPECT_FALSE(OpenFileInFolder(L"X:\\report.txt"));
}

TEST(DeleteFileSilentlyTest, HandsTheShellADoubleTerminatedListWithQuietFlags) {
    ShellRecorder recorder;
    DeleteFileSilently(L"C:\\dir\\app_log.txt", FALSE);
    DeleteFileSilently(L"C:\\dir\\app.ini", TRUE);
    DeleteFileSilently(L"", FALSE);
    DeleteFileSilently(NULL, FALSE);
    // Four calls leave two records: an empty path and a null path never reach the shell.
    ASSERT_EQ(2u, ShellRecorder::Deletes().size());
    const FileOperationCall& first = ShellRecorder::Deletes()[0];
    EXPECT_EQ(static_cast<UINT>(FO_DELETE), first.func);
    // The shell reads a list of names that ends with an additional zero; the recorded text shows
    // that extra end as a bar.
    EXPECT_EQ(L"C:\\dir\\app_log.txt|", first.from);
    EXPECT_TRUE(first.toNull);
    EXPECT_EQ(nullptr, first.owner);
    EXPECT_EQ(0x414, first.flags);
    // Passing TRUE adds the single bit 0x40 to the flags of the first call.
    EXPECT_EQ(0x454, ShellRecorder::Deletes()[1].flags);
}

TEST_F(FileHelpersTest, DeleteFileSilentlyDeletesThroughTheRealShell) {
    std::wstring path = m_folder.Path(L"gone.txt");
    ASSERT_TRUE(TempFolder::WriteBytes(path, "x"));
    // No recorder is in scope, so this call goes to the shell itself and the file really
    // disappears.
    DeleteFileSilently(path.c_str(), FALSE);
    EXPECT_FALSE(TempFolder::Exists(path));
    DeleteFileSilently(path.c_str(), FALSE); // missing: nothing shown, nothing changed
    EXPECT_TRUE(TempFolder::IsFolder(m_folder.Root()));
}

namespace {

// Carries the wanted paths to the thread and the results back in the same strings. The test reads
// it only after the thread has ended, so it needs no lock.
struct ShortcutResult {
    std::wstring link, target, folder;
    bool created = false, resolved = false, opened = false;
};

// COM is initialised on a thread of its own so that the rest of the tests run, like the program,
// without it.
DWORD WINAPI MakeAndResolveShortcut(LPVOID p) {
    ShortcutResult* r = static_cast<ShortcutResult*>(p);
    CoInitialize(NULL);
    IShellLinkW* pLink = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&pLink)))) {
        pLink->SetPath(r->target.c_str());
        pLink->SetWorkingDirectory(r->folder.c_str());
        IPersistFile* pFile = NULL;
        if (SUCCEEDED(pLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pFile)))) {
            // A shell link is written through its IPersistFile interface. Both interfaces are
            // released before CoUninitialize, which must come last.
            r->created = SUCCEEDED(pFile->Save(r->link.c_str(), TRUE));
            pFile->Release();
        }
        pLink->Release();
    }
    if (r->created) {
        WCHAR szTarget[MAX_PATH], szFolder[MAX_PATH];
        r->resolved = ResolveShortcut(NULL, r->link.c_str(), szTarget, MAX_PATH, szFolder, MAX_PATH) != FALSE;
        // Overwrites the wanted target and folder with what was read back, so the test compares
        // them with its own copies.
        r->target = szTarget;
        r->folder = szFolder;
        // Called on this thread because reading the shortcut's working folder needs COM.
        r->opened = OpenFileInFolder(r->link.c_str()) != FALSE;
    }
    CoUninitialize();
    return 0;
}

} // namespace

TEST_F(FileHelpersTest, ResolveShortcutReadsTargetAndFolderWhereComIsReady) {
    std::wstring target = m_folder.Path(L"target.txt");
    ASSERT_TRUE(TempFolder::WriteBytes(target, "t"));
    std::wstring work = m_folder.Path(L"work");
    ASSERT_TRUE(CreateDirectoryW(work.c_str(), NULL));
    ShortcutResult r;
    r.link = m_folder.Path(L"target.lnk");
    r.target = target;
    r.folder = work;
    ShellRecorder recorder;
    HANDLE hThread = CreateThread(NULL, 0, MakeAndResolveShortcut, &r, 0, NULL);
    // The thread works on r, a local variable, so the test must not go on or return before it has
    // ended.
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    if (!r.created)
        GTEST_SKIP() << "no shell link object here";
    EXPECT_TRUE(r.resolved);
    // Case is ignored because Windows paths that differ only in case name the same file.
    EXPECT_EQ(0, lstrcmpiW(target.c_str(), r.target.c_str()));
    EXPECT_EQ(0, lstrcmpiW(work.c_str(), r.folder.c_str()));
    // Opened with the shortcut's own working folder, not the folder that holds the shortcut.
    EXPECT_TRUE(r.opened);
    ASSERT_EQ(1u, ShellRecorder::Calls().size());
    EXPECT_EQ(r.link, ShellRecorder::Calls()[0].file);
    EXPECT_EQ(0, lstrcmpiW(work.c_str(), ShellRecorder::Calls()[0].folder.c_str()));

    // This thread never initialised COM: the link object cannot be made.
    WCHAR szFolder[MAX_PATH] = L"junk";
    // A null target buffer of size 0 is allowed when only the folder is wanted.
    EXPECT_FALSE(ResolveShortcut(NULL, r.link.c_str(), NULL, 0, szFolder, MAX_PATH));
    EXPECT_STREQ(L"", szFolder);
}

TEST_F(FileHelpersTest, ResolveShortcutRefusesFilesThatAreNoLinks) {
    std::wstring path = m_folder.Path(L"plain.txt");
    ASSERT_TRUE(TempFolder::WriteBytes(path, "t"));
    WCHAR szTarget[MAX_PATH] = L"junk";
    EXPECT_FALSE(ResolveShortcut(NULL, path.c_str(), szTarget, MAX_PATH, NULL, 0));
    // The junk is gone: a refused file leaves an empty text, not the old content of the buffer.
    EXPECT_STREQ(L"", szTarget);
    EXPECT_FALSE(ResolveShortcut(NULL, m_folder.Path(L"missing.lnk").c_str(), NULL, 0, NULL, 0));
}

TEST(StrToIntSafeTest, ReadsTheLeadingDecimalNumber) {
    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // decimal digit, so "0x1F" gives 0 and "3.9" gives 3. Numbers beyond the range of int stop at
    // INT_MAX or INT_MIN instead of wrapping around.
    struct {
        LPCWSTR text;
        int value;
    } cases[] = {
        {L"42abc", 42},
        {L"abc", 0},
        {L"-7", -7},
        {L"", 0},
        {L"  +12 ", 12},
        {L"0x1F", 0},
        {L"3.9", 3},
        {L"10000", 10000},
        {L"99999999999", INT_MAX},
        {L"-99999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, StrToIntSafe(c.text)) << c.text;
    // A null text gives 0 like an empty one, so a caller cannot tell either from a real zero.
    EXPECT_EQ(0, StrToIntSafe(NULL));
}
