/*
 * Checks the folder search at two levels. The pattern tests drive CSrchDir directly, looking at
 * the extension list that Init builds and at the names MatchesExtension accepts. The folder tests
 * put real files into a temporary folder and compare what CFileCounter counts with what
 * CFileCollector stores, the latter through the Collect helper. Each folder test creates its files
 * before it searches, because the results depend on what is on disk at that moment.
 */
#include "services/FolderSearch.h"
#include "services/FileHelpers.h"
#include "tests/framework/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

class FolderSearchTest : public ::testing::Test {
protected:
    void Touch(const std::wstring& name) { ASSERT_TRUE(TempFolder::WriteBytes(m_folder.Path(name), "x")); }
    // Gives the collector an array with one element more than the room it is told about. The
    // result has nRoom + 1 entries, unused ones are empty strings, and a non-empty last entry
    // would mean a write past the room.
    std::vector<std::wstring> Collect(LPCWSTR pattern, int nRoom, const std::wstring& folder) {
        std::vector<CString> names(nRoom + 1);
        CFileCollector collector;
        collector.Collect(folder.c_str(), pattern, names.data(), nRoom);
        std::vector<std::wstring> result;
        for (const CString& name : names)
            result.push_back(static_cast<LPCWSTR>(name));
        return result;
    }

    TempFolder m_folder;
};

TEST(CSrchDirTest, PatternSplitsIntoExtensions) {
    CSrchDir search;
    search.Init(L"*.tif;*.tiff");
    ASSERT_EQ(2, search.m_arExt.GetSize());
    EXPECT_STREQ(L".tif", search.m_arExt[0]);
    EXPECT_STREQ(L".tiff", search.m_arExt[1]);
    // A star separates pieces just as a semicolon does, so this gives "a" and "b". Neither starts
    // with a dot, while a name is compared by its text from the last dot on: "x.b" yields ".b",
    // which is not "b".
    search.Init(L"a*b");
    ASSERT_EQ(2, search.m_arExt.GetSize());
    EXPECT_STREQ(L"a", search.m_arExt[0]);
    EXPECT_STREQ(L"b", search.m_arExt[1]);
    EXPECT_FALSE(search.MatchesExtension(L"b"));
    EXPECT_FALSE(search.MatchesExtension(L"x.b"));
    search.Init(L"*.tif;*.tiff;*.jpg;*.jpeg;*.bmp;*.dib;*.png;*.gif");
    EXPECT_EQ(8, search.m_arExt.GetSize());
    EXPECT_STREQ(L".gif", search.m_arExt[7]);
    // Separators and blanks alone leave no piece. The list held eight entries before, so this also
    // shows that Init replaces the old list instead of adding to it.
    search.Init(L" ;;* ");
    EXPECT_EQ(0, search.m_arExt.GetSize());
    search.Init(NULL);
    EXPECT_EQ(0, search.m_arExt.GetSize());
}

TEST(CSrchDirTest, ExtensionIsTheTextFromTheLastDot) {
    CSrchDir search;
    search.Init(L"*.tif;*.tiff");
    EXPECT_TRUE(search.MatchesExtension(L"a.tif"));
    EXPECT_TRUE(search.MatchesExtension(L"b.TIFF"));
    // The last dot is the first character here, so the whole name counts as the extension.
    EXPECT_TRUE(search.MatchesExtension(L".tif"));
    EXPECT_TRUE(search.MatchesExtension(L"x.bak.tif"));
    EXPECT_FALSE(search.MatchesExtension(L"c.tif.bak"));
    EXPECT_FALSE(search.MatchesExtension(L"d"));
    EXPECT_FALSE(search.MatchesExtension(L"tif"));
    // The whole extension must match: ".ti" is only the beginning of ".tif".
    EXPECT_FALSE(search.MatchesExtension(L"e.ti"));
}

TEST_F(FolderSearchTest, CountsOnlyMatchingFilesNotFolders) {
    for (LPCWSTR name : {L"a.tif", L"b.TIFF", L"c.tif.bak", L"d", L".tif"})
        Touch(name);
    // A folder whose own name matches must not be counted, and the matching file inside it must
    // not be found either, since the search stays in one folder. That leaves a.tif, b.TIFF and
    // .tif, which makes 3.
    ASSERT_TRUE(CreateDirectoryW(m_folder.Path(L"e.tif").c_str(), NULL));
    ASSERT_TRUE(TempFolder::WriteBytes(m_folder.Path(L"e.tif\\inner.tif"), "x"));

    CFileCounter counter;
    EXPECT_EQ(3, counter.Count(m_folder.Root().c_str(), L"*.tif;*.tiff"));
    EXPECT_EQ(3, counter.Count((m_folder.Root() + L"\\").c_str(), L"*.tif;*.tiff"));
    std::vector<std::wstring> names = Collect(L"*.tif;*.tiff", 3, m_folder.Root());
    // The file system decides the order of the names, so they are sorted before comparing. The
    // fourth element stays out of the sort, or its empty string would move to the front.
    std::sort(names.begin(), names.begin() + 3);
    EXPECT_EQ((std::vector<std::wstring>{L".tif", L"a.tif", L"b.TIFF", L""}), names);
}

TEST_F(FolderSearchTest, HiddenFilesAreIncluded) {
    Touch(L"hidden.tif");
    SetFileAttributesW(m_folder.Path(L"hidden.tif").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    CFileCounter counter;
    EXPECT_EQ(1, counter.Count(m_folder.Root().c_str(), L"*.tif"));
}

TEST_F(FolderSearchTest, TheCollectorStoresOnlyAsManyNamesAsItHasRoomFor) {
    for (LPCWSTR name : {L"1.tif", L"2.tif", L"3.tif", L"4.tif"})
        Touch(name);
    std::vector<std::wstring> all = Collect(L"*.tif", 4, m_folder.Root());
    // Both runs list the same unchanged folder, so the first three names must agree in order too.
    // This run also passes the folder with a trailing backslash.
    std::vector<std::wstring> three = Collect(L"*.tif", 3, m_folder.Root() + L"\\");
    EXPECT_EQ(std::vector<std::wstring>(all.begin(), all.begin() + 3),
              std::vector<std::wstring>(three.begin(), three.begin() + 3));
    EXPECT_EQ(L"", three[3]); // the element past the room is never touched
    EXPECT_EQ(L"", Collect(L"*.tif", 0, m_folder.Root())[0]);
}

TEST_F(FolderSearchTest, MissingOrEmptyFoldersGiveNothing) {
    CFileCounter counter;
    EXPECT_EQ(0, counter.Count(m_folder.Path(L"missing").c_str(), L"*.tif"));
    // The folder exists but holds no file yet, so this has to come before the Touch below.
    EXPECT_EQ(0, counter.Count(m_folder.Root().c_str(), L"*.tif"));
    EXPECT_EQ(0, counter.Count(L"", L"*.tif"));
    EXPECT_EQ(0, counter.Count(NULL, L"*.tif"));
    // With a matching file present, the zero that follows can only come from the empty pattern.
    Touch(L"a.tif");
    EXPECT_EQ(0, counter.Count(m_folder.Root().c_str(), L""));
}

TEST_F(FolderSearchTest, PathsThatDoNotFitABufferAreLeftOut) {
    // A folder path that fits, holding one name that makes the whole path too long.
    std::wstring folder = m_folder.Root();
    // Each round adds 4 characters until the length reaches at least 240. With "\a.tif" the path
    // grows by 6 and still fits MAX_PATH (260); with the 44-character name below it grows by 45,
    // to 285 or more.
    while (folder.size() < MAX_PATH - 20)
        folder += L"\\sub";
    ASSERT_TRUE(CreateFolderPath((folder + L"\\").c_str()));
    ASSERT_TRUE(TempFolder::WriteBytes(folder + L"\\a.tif", "x"));
    std::wstring longName = std::wstring(40, L'n') + L".tif";
    // The system may refuse to create so long a path, so the result is not asserted but only shown
    // if the check on names[1] fails. The expected counts are the same either way.
    bool longCreated = TempFolder::WriteBytes(folder + L"\\" + longName, "x");
    CFileCounter counter;
    EXPECT_EQ(1, counter.Count(folder.c_str(), L"*.tif"));
    std::vector<std::wstring> names = Collect(L"*.tif", 2, folder);
    EXPECT_EQ(L"a.tif", names[0]);
    EXPECT_EQ(L"", names[1]) << longCreated;
    // Here the folder path alone is already too long, at 301 characters or more.
    EXPECT_EQ(0, counter.Count((folder + L"\\" + std::wstring(60, L'f')).c_str(), L"*.tif"));
}

TEST(CSrchDirTest, IsDynamicallyCreatable) {
    EXPECT_STREQ("CSrchDir", RUNTIME_CLASS(CSrchDir)->m_lpszClassName);
    CObject* pObject = RUNTIME_CLASS(CSrchDir)->CreateObject();
    ASSERT_NE(nullptr, pObject);
    EXPECT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CSrchDir)));
    delete pObject;
    CFileCounter counter;
    // The counter reports the runtime class of its base, so the two pointers are equal.
    EXPECT_EQ(RUNTIME_CLASS(CSrchDir), counter.GetRuntimeClass());
}
