#include "shell/PagePaths.h"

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
