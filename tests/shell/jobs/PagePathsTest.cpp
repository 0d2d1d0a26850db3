#include "shell/jobs/PagePaths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/TiffFixtures.h"

using fixtures::TempFolder;

// The pages decide whether an output would overwrite or read back a source through these: a short
// name, a relative part or a trailing backslash must not hide that two paths name one folder.
TEST(PagePaths, CanonicalPathGivesTheLongFullForm) {
    TempFolder temp;
    const std::wstring folder = temp.Path(L"扫描 的 文件夹 with a long name");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    wchar_t shortForm[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(folder.c_str(), shortForm, MAX_PATH), 0u);
    const CString expected = CanonicalPath(folder.c_str());
    ASSERT_FALSE(expected.IsEmpty());
    EXPECT_EQ(expected.Right(static_cast<int>(wcslen(L"with a long name"))), CString(L"with a long name"));
    EXPECT_EQ(CanonicalPath(shortForm), expected) << shortForm;
    EXPECT_EQ(CanonicalPath((folder + L"\\").c_str()), expected);
    EXPECT_EQ(CanonicalPath((folder + L"\\sub\\..").c_str()), expected);
    EXPECT_TRUE(IsSamePath(shortForm, (folder + L"\\").c_str()));
    // A file that does not exist yet has no long form: its path stays as given, made full, and its
    // folder is what callers compare (IsSamePath makes that long).
    const std::wstring missing = std::wstring(shortForm) + L"\\new.tif";
    EXPECT_EQ(CanonicalPath(missing.c_str()), CString(missing.c_str()));
    EXPECT_TRUE(IsSamePath(FolderOfPath(CanonicalPath(missing.c_str())), folder.c_str()));
    EXPECT_FALSE(IsSamePath(folder.c_str(), temp.Root().c_str()));
}

// "X:" alone names the drive's current folder: the folder of a file at a root is the root itself.
TEST(PagePaths, TheFolderOfAFileAtARootIsTheRoot) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\book.tif", L"C:\\"},
        {L"C:\\scan\\book.tif", L"C:\\scan"},
        {L"\\book.tif", L"\\"},
        {L"\\\\server\\share\\book.tif", L"\\\\server\\share"},
        {L"book.tif", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderOfPath(c.path), CString(c.folder)) << c.path;

    TempFolder temp;
    wchar_t saved[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(SetCurrentDirectoryW(temp.Root().c_str()));
    const std::wstring root = temp.Root().substr(0, 3);
    const bool bInRoot = IsSamePath(FolderOfPath(CanonicalPath((root + L"book.tif").c_str())), root.c_str());
    const bool bInCurrent = IsSamePath(FolderOfPath(CanonicalPath((root + L"book.tif").c_str())), temp.Root().c_str());
    SetCurrentDirectoryW(saved);
    EXPECT_TRUE(bInRoot);
    EXPECT_FALSE(bInCurrent);
}
