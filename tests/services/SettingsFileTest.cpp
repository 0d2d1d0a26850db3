/*
 * Checks how an ini file is brought into the form the program works with: UTF-16 with a byte order
 * mark. The tests write raw bytes to a file in a temporary folder, call PrepareIniFile or
 * CreateIniFile on it, and compare the bytes afterwards, so the mark, the line ends and the
 * cut-off point count as well as the text. Further tests cover files that cannot be read or
 * rewritten, and the conversion helpers whose buffers the caller has to free.
 */
#include "services/SettingsFile.h"
#include "tests/framework/TempFolder.h"
#include "tests/services/HangingUpPipe.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

const std::string kBom = "\xFF\xFE";
// Built from kBom, so it must stay below it: objects in one source file are initialised in the
// order of their definitions.
const std::string kNewFile = kBom + Utf16Bytes(L"[ParaBlock]\r\n");

// What the program should write for ANSI bytes: the BOM and the text in this code page.
std::string ConvertedAnsi(const std::string& ansi) {
    std::wstring text;
    // The first call only asks for the length. As the byte count is passed explicitly, NUL bytes
    // are converted like other characters and no terminator is added. The expected text is
    // computed at run time because bytes such as FF mean different characters in different ANSI
    // code pages.
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), NULL, 0);
    text.resize(n);
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &text[0], n);
    return kBom + Utf16Bytes(text.c_str()); // up to the first NUL
}

} // namespace

class SettingsFileTest : public ::testing::Test {
protected:
    TempFolder m_folder;
    // Uses m_folder in its initialiser, so it has to be declared after it.
    std::wstring m_ini = m_folder.Path(L"app.ini");
};

TEST_F(SettingsFileTest, AMissingFileIsCreatedWithTheSectionHeader) {
    PrepareIniFile(m_ini.c_str(), L"ParaBlock");
    // 2 bytes for the mark plus 13 characters, line end included, of 2 bytes each.
    EXPECT_EQ(28u, kNewFile.size());
    EXPECT_EQ(kNewFile, TempFolder::ReadBytes(m_ini));
}

TEST_F(SettingsFileTest, FilesAreConvertedOrLeftAsTheirFirstBytesSay) {
    // Only the bytes FF FE at the start mark a file as finished; a UTF-8 signature or a big-endian
    // mark is converted as if it were ANSI text. Conversion ends at the first NUL, so "A=1\0B=2"
    // keeps A=1, and a leading NUL leaves nothing but the mark. Rows with a NUL pass an explicit
    // length, since a plain literal would end there.
    struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"empty", "", kNewFile},
        {"utf16", kBom + "whatever \x01\x02", kBom + "whatever \x01\x02"},
        {"bom only", kBom, kBom},
        {"ansi", "[ParaBlock]\r\nPARA_MERGE_SORT=2\r\n", kBom + Utf16Bytes(L"[ParaBlock]\r\nPARA_MERGE_SORT=2\r\n")},
        {"one byte", "x", kBom + Utf16Bytes(L"x")},
        {"one byte FF", "\xFF", ConvertedAnsi("\xFF")},
        {"utf8 signature", "\xEF\xBB\xBF[ParaBlock]\r\n", ConvertedAnsi("\xEF\xBB\xBF[ParaBlock]\r\n")},
        {"utf16 big-endian", std::string("\xFE\xFF\0[", 4), ConvertedAnsi("\xFE\xFF")},
        {"nul inside", std::string("[ParaBlock]\r\nA=1\0B=2\r\n", 21), kBom + Utf16Bytes(L"[ParaBlock]\r\nA=1")},
        {"leading nul", std::string("\0abc", 4), kBom},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(TempFolder::WriteBytes(m_ini, c.before));
        PrepareIniFile(m_ini.c_str(), L"ParaBlock");
        EXPECT_EQ(c.after, TempFolder::ReadBytes(m_ini)) << c.name;
    }
}

TEST_F(SettingsFileTest, AConvertedFileReadsTheSameValues) {
    ASSERT_TRUE(TempFolder::WriteBytes(m_ini, "[ParaBlock]\r\nPARA_MERGE_SORT=2\r\n"));
    PrepareIniFile(m_ini.c_str(), L"ParaBlock");
    WCHAR szText[64];
    GetPrivateProfileStringW(L"ParaBlock", L"PARA_MERGE_SORT", L"", szText, 64, m_ini.c_str());
    EXPECT_STREQ(L"2", szText);
    // The profile functions keep writing it as UTF-16.
    WritePrivateProfileStringW(L"ParaBlock", L"PARA_SPLIT_DIGITS", L"4", m_ini.c_str());
    std::string bytes = TempFolder::ReadBytes(m_ini);
    // The profile functions go by this mark when they choose the encoding, so it has to survive
    // their own writes.
    EXPECT_EQ(kBom, bytes.substr(0, 2));
    EXPECT_NE(std::string::npos, bytes.find(Utf16Bytes(L"PARA_SPLIT_DIGITS=4")));
}

TEST_F(SettingsFileTest, ALockedFileStaysAsItWas) {
    ASSERT_TRUE(TempFolder::WriteBytes(m_ini, "[ParaBlock]\r\n"));
    // Sharing for reading only lets PrepareIniFile read the text, but opening the file for writing
    // fails with a sharing violation.
    HANDLE hLock = CreateFileW(m_ini.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hLock);
    PrepareIniFile(m_ini.c_str(), L"ParaBlock"); // may read, cannot create anew
    CloseHandle(hLock);
    EXPECT_EQ("[ParaBlock]\r\n", TempFolder::ReadBytes(m_ini));

    // With no sharing at all, even opening the file for reading fails.
    hLock = CreateFileW(m_ini.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hLock);
    PrepareIniFile(m_ini.c_str(), L"ParaBlock"); // cannot even read
    CloseHandle(hLock);
    EXPECT_EQ("[ParaBlock]\r\n", TempFolder::ReadBytes(m_ini));
}

TEST_F(SettingsFileTest, AReadOnlyFileStaysAsItWas) {
    ASSERT_TRUE(TempFolder::WriteBytes(m_ini, "[ParaBlock]\r\n"));
    ASSERT_TRUE(SetFileAttributesW(m_ini.c_str(), FILE_ATTRIBUTE_READONLY));
    // Tries whether the attribute really blocks writing here; otherwise the test would prove
    // nothing.
    HANDLE hProbe = CreateFileW(m_ini.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (hProbe != INVALID_HANDLE_VALUE) {
        // Wine keeps the attribute in the Unix mode bits, which do not stop a superuser.
        CloseHandle(hProbe);
        SetFileAttributesW(m_ini.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "read-only files are writable here";
    }
    PrepareIniFile(m_ini.c_str(), L"ParaBlock");
    // Windows does not delete a read-only file, so the attribute is removed again before the
    // fixture is torn down.
    SetFileAttributesW(m_ini.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("[ParaBlock]\r\n", TempFolder::ReadBytes(m_ini));
}

TEST_F(SettingsFileTest, NothingIsCreatedInAMissingFolderOrForAFolder) {
    // The parent folder does not exist, and it must not be created on the way.
    std::wstring inMissing = m_folder.Path(L"gone\\app.ini");
    PrepareIniFile(inMissing.c_str(), L"ParaBlock");
    EXPECT_FALSE(TempFolder::Exists(inMissing));
    PrepareIniFile(m_folder.Root().c_str(), L"ParaBlock");
    EXPECT_TRUE(TempFolder::IsFolder(m_folder.Root()));
    // Nothing can be checked afterwards for an empty or NULL path; the calls only have to return.
    PrepareIniFile(L"", L"ParaBlock");
    PrepareIniFile(NULL, L"ParaBlock");
}

TEST_F(SettingsFileTest, CreateIniFileEmptiesAnExistingFile) {
    ASSERT_TRUE(TempFolder::WriteBytes(m_ini, kBom + Utf16Bytes(L"[ParaBlock]\r\nPARA_MERGE_SORT=1\r\n")));
    // The new content is 26 bytes and the old was 66, so any remainder of the old text would show
    // in the comparison.
    CreateIniFile(m_ini.c_str(), L"HidePage");
    EXPECT_EQ(kBom + Utf16Bytes(L"[HidePage]\r\n"), TempFolder::ReadBytes(m_ini));
}

TEST(MultiByteToWideAllocTest, ConvertsAndTerminates) {
    LPWSTR p = MultiByteToWideAlloc(CP_ACP, "abc", 3);
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ(L"abc", p);
    free(p);
    // A length of -1 means that the text ends at its NUL; with a length of 3 the terminator is not
    // part of the input, yet the result has one. Each buffer is released with free.
    p = MultiByteToWideAlloc(CP_ACP, "abc", -1);
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ(L"abc", p);
    free(p);
    // Three UTF-8 bytes make a single wide character, so the result is shorter than the input.
    p = MultiByteToWideAlloc(CP_UTF8, "\xE6\x96\x87", 3);
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ(L"文", p);
    free(p);
    EXPECT_EQ(nullptr, MultiByteToWideAlloc(CP_ACP, NULL, 3));
    EXPECT_EQ(nullptr, MultiByteToWideAlloc(CP_ACP, "abc", 0));
    EXPECT_EQ(nullptr, AnsiToWide("abc", 0));
    // Unlike MultiByteToWideAlloc, AnsiToWide does not take -1 as a length.
    EXPECT_EQ(nullptr, AnsiToWide("abc", -1));
    p = AnsiToWide("ab", 2);
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ(L"ab", p);
    free(p);
}

TEST(CreateIniFileTest, AFileThatTakesNoDataIsGivenUpQuietly) {
    HangingUpPipe pipe;
    // Without a running server the path could not be opened at all, and the test would meet a
    // failed open instead of failed writes.
    ASSERT_TRUE(pipe.IsReady());
    CreateIniFile(pipe.Path(), L"ParaBlock"); // start-up goes on: nothing may escape
}
