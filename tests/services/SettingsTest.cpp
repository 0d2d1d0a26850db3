/*
 * Checks how settings travel between an ini file, the global store g_ParaBlock and the program's
 * variables. A test writes the file, UseFile loads it into the store, GetSetting brings a value
 * into a variable within bounds, and SetSetting writes it back only if it differs from what the
 * store holds. Because the store is global, the fixture attaches it to a fresh file before each
 * test and detaches it afterwards. The tests without the fixture cover the path of the ini file
 * and the runtime class of the store.
 */
#include "services/FileHelpers.h"
#include "services/SettingsFile.h"
#include "services/SettingsStore.h"
#include "tests/framework/TempFolder.h"

#include <gtest/gtest.h>

// The store keeps a pointer to its path, so the path lives in the fixture as long as the store
// uses it.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        lstrcpyW(m_szIni, m_folder.Path(L"app.ini").c_str());
        UseFile();
    }
    // The store outlives the fixture, so it must let go of m_szIni before that array is gone.
    void TearDown() override {
        g_ParaBlock.Reset();
        g_ParaBlock.SetFile(L"", NULL);
    }

    // Acts like a program start: values in memory are dropped, then the file is attached, then it
    // is read. The file has to be set before Read, which takes its values from there.
    void UseFile() {
        g_ParaBlock.Reset();
        g_ParaBlock.SetFile(L"ParaBlock", m_szIni);
        g_ParaBlock.Read();
    }
    void WriteIni(const std::string& bytes) { ASSERT_TRUE(TempFolder::WriteBytes(m_szIni, bytes)); }
    std::string IniBytes() const { return TempFolder::ReadBytes(m_szIni); }
    // Asks the profile functions directly, so the answer comes from the file and not from the
    // store's memory. The default text tells a missing key from an empty value.
    std::wstring Stored(LPCWSTR key) const {
        WCHAR szText[512];
        GetPrivateProfileStringW(L"ParaBlock", key, L"<absent>", szText, 512, m_szIni);
        return szText;
    }

    TempFolder m_folder;
    WCHAR m_szIni[MAX_PATH];
};

TEST_F(SettingsTest, WithoutAFileDefaultsApplyAndNothingIsWritten) {
    for (int i = 0; i < PARA_COUNT; i++)
        EXPECT_EQ(-1, g_ParaBlock.GetValue(i));
    // The variable's value on entry is the default: with nothing stored, GetSetting leaves it
    // alone and the store takes it over.
    int nSort = 2;
    GetSetting(&nSort, PARA_MERGE_SORT, 0, 3);
    EXPECT_EQ(2, nSort);
    EXPECT_EQ(2, g_ParaBlock.GetValue(PARA_MERGE_SORT)); // adopted in memory
    EXPECT_FALSE(SetSetting(2, PARA_MERGE_SORT));        // saved unchanged: not written
    EXPECT_FALSE(TempFolder::Exists(m_szIni));
}

TEST_F(SettingsTest, OnlyAChangedSettingIsWritten) {
    int nDigits = 3, nMode = 0;
    GetSetting(&nDigits, PARA_SPLIT_DIGITS, 0, 9);
    GetSetting(&nMode, PARA_SPLIT_JPG2JPG, 0, 2);
    // The store took over 3 and 0 above. 5 differs from 3 and is written; 0 equals 0, so its key
    // never reaches the file.
    EXPECT_TRUE(SetSetting(5, PARA_SPLIT_DIGITS));
    EXPECT_FALSE(SetSetting(0, PARA_SPLIT_JPG2JPG));
    EXPECT_EQ(L"5", Stored(L"PARA_SPLIT_DIGITS"));
    EXPECT_EQ(L"<absent>", Stored(L"PARA_SPLIT_JPG2JPG"));
    EXPECT_FALSE(SetSetting(5, PARA_SPLIT_DIGITS));
}

TEST_F(SettingsTest, AStoredValueOutOfRangeIsClampedAndWrittenBackInRange) {
    WriteIni("[ParaBlock]\r\nPARA_MERGE_LIMIT_PAGE_N=50000\r\nPARA_MERGE_SORT=-5\r\n");
    UseFile();
    int nLimit = 100, nSort = 0;
    GetSetting(&nLimit, PARA_MERGE_LIMIT_PAGE_N, 2, 10000);
    GetSetting(&nSort, PARA_MERGE_SORT, 0, 3);
    EXPECT_EQ(10000, nLimit);
    EXPECT_EQ(0, nSort);
    // This difference is what gets the file corrected: SetSetting compares 10000 with the 50000
    // still held and therefore writes. Had the read stored 10000, the file would keep the bad
    // value.
    EXPECT_EQ(50000, g_ParaBlock.GetValue(PARA_MERGE_LIMIT_PAGE_N)); // not stored back by the read
    EXPECT_TRUE(SetSetting(nLimit, PARA_MERGE_LIMIT_PAGE_N));
    EXPECT_EQ(L"10000", Stored(L"PARA_MERGE_LIMIT_PAGE_N"));
}

TEST_F(SettingsTest, TextWithoutANumberReadsAsZero) {
    // Leading digits count and the rest is ignored, so "1yes" gives 1 and "many" gives 0. That 0
    // is a stored value, not a missing one, so the default of 4 below is not used.
    WriteIni("[ParaBlock]\r\nPARA_SPLIT_DIGITS=many\r\nPARA_MERGE_ADD_JPG=1yes\r\n");
    UseFile();
    EXPECT_EQ(0, g_ParaBlock.GetValue(PARA_SPLIT_DIGITS));
    EXPECT_EQ(1, g_ParaBlock.GetValue(PARA_MERGE_ADD_JPG));
    int nDigits = 4;
    GetSetting(&nDigits, PARA_SPLIT_DIGITS, 1, 9);
    EXPECT_EQ(1, nDigits); // 0 clamped like any other value
}

TEST_F(SettingsTest, MinusOneAndEmptyValuesAreAbsent) {
    WriteIni("[ParaBlock]\r\nPARA_MERGE_SORT=-1\r\nPARA_MERGE_LIMIT_PAGE=\r\n");
    UseFile();
    EXPECT_EQ(-1, g_ParaBlock.GetValue(PARA_MERGE_SORT));
    EXPECT_EQ(-1, g_ParaBlock.GetValue(PARA_MERGE_LIMIT_PAGE));
    int nSort = 3;
    // -1 is the store's mark for a value that is not set. The default of 3 therefore stays, where
    // a real -1 would have been clamped to 0.
    GetSetting(&nSort, PARA_MERGE_SORT, 0, 3);
    EXPECT_EQ(3, nSort);
}

TEST_F(SettingsTest, EqualBoundsGiveTheStoredValueUnchanged) {
    WriteIni("[ParaBlock]\r\nPARA_MERGE_LIMIT_PAGE_N=50000\r\nPARA_SPLIT_DIGITS=-9\r\n");
    UseFile();
    int nLimit = 7, nDigits = 7;
    // Equal bounds switch clamping off, whatever their value: 50000 passes 0 and 0, and -9 passes
    // 5 and 5.
    GetSetting(&nLimit, PARA_MERGE_LIMIT_PAGE_N, 0, 0);
    GetSetting(&nDigits, PARA_SPLIT_DIGITS, 5, 5);
    EXPECT_EQ(50000, nLimit);
    EXPECT_EQ(-9, nDigits);
}

TEST_F(SettingsTest, KeysOfOtherSectionsAreNotSettings) {
    // The same key under another section must not leak in, even though that section comes first.
    WriteIni("[HidePage]\r\nPARA_MERGE_SORT=2\r\n[ParaBlock]\r\nPARA_MERGE_ADD_GIF=1\r\n");
    UseFile();
    EXPECT_EQ(-1, g_ParaBlock.GetValue(PARA_MERGE_SORT));
    EXPECT_EQ(1, g_ParaBlock.GetValue(PARA_MERGE_ADD_GIF));
}

TEST_F(SettingsTest, AfterRestoringDefaultsTheFirstWriteRecreatesTheFileAsAnsi) {
    PrepareIniFile(m_szIni, L"ParaBlock");
    ASSERT_TRUE(SetSetting(2, PARA_MERGE_SORT));
    ASSERT_EQ("\xFF\xFE", IniBytes().substr(0, 2)); // a prepared file is written as UTF-16

    DeleteFileSilently(m_szIni, FALSE);
    // Deleting the file is not enough, as the store would still hold the 2. After the reset
    // GetSetting takes over the default 0, so setting 1 is a change and gets written.
    g_ParaBlock.Reset();
    EXPECT_FALSE(TempFolder::Exists(m_szIni));
    int nSort = 0;
    GetSetting(&nSort, PARA_MERGE_SORT, 0, 3);
    EXPECT_EQ(0, nSort);
    EXPECT_TRUE(SetSetting(1, PARA_MERGE_SORT));
    std::string bytes = IniBytes();
    // Found as plain single-byte text: without an existing file that carries the mark, the profile
    // functions write ANSI.
    EXPECT_NE(std::string::npos, bytes.find("[ParaBlock]"));
    EXPECT_NE(std::string::npos, bytes.find("PARA_MERGE_SORT=1"));

    // The next start converts it and reads the same value.
    UseFile();
    PrepareIniFile(m_szIni, L"ParaBlock");
    EXPECT_EQ("\xFF\xFE", IniBytes().substr(0, 2));
    // Loads once more after the conversion, so that the 1 below comes from the converted file and
    // not from memory.
    UseFile();
    EXPECT_EQ(1, g_ParaBlock.GetValue(PARA_MERGE_SORT));
}

TEST_F(SettingsTest, AStoreWithoutFileNeverTouchesTheProfile) {
    // Detaches the store from the file that SetUp gave it; values then live in memory only.
    g_ParaBlock.SetFile(L"ParaBlock", NULL);
    g_ParaBlock.Read();
    EXPECT_TRUE(g_ParaBlock.SetValue(PARA_MERGE_SORT, 1, TRUE));
    EXPECT_EQ(1, g_ParaBlock.GetValue(PARA_MERGE_SORT));
    // PARA_COUNT is one past the last valid index. Setting there is refused, and reading at a bad
    // index gives -1, the same as a value that is not set.
    EXPECT_FALSE(g_ParaBlock.SetValue(PARA_COUNT, 1, TRUE));
    EXPECT_EQ(-1, g_ParaBlock.GetValue(-1));
}

TEST(SettingsPathTest, IsTheProgramPathWithTheIniExtension) {
    WCHAR szPath[MAX_PATH];
    EXPECT_TRUE(MakeIniPath(L"D:\\tools\\app.exe", szPath));
    EXPECT_STREQ(L"D:\\tools\\app.ini", szPath);
    // The dot belongs to the folder name, so the program has no extension to replace and ".ini" is
    // appended.
    EXPECT_TRUE(MakeIniPath(L"D:\\tools.v2\\app", szPath));
    EXPECT_STREQ(L"D:\\tools.v2\\app.ini", szPath);
    // 3 + 255 = 258 characters fit into MAX_PATH, but not with ".ini" added. The buffer still
    // holds the previous path at this point, so the empty string shows that a failure clears it.
    std::wstring full = L"D:\\" + std::wstring(MAX_PATH - 5, L'a');
    EXPECT_FALSE(MakeIniPath(full.c_str(), szPath));
    EXPECT_STREQ(L"", szPath);
}

TEST(SettingsPathTest, InitSettingsUsesThisProgramsIniFile) {
    InitSettings();
    std::wstring path = g_szIniPath;
    // Tied to the file name of the test program: renaming the program breaks this test.
    std::wstring suffix = L"\\services_tests.ini";
    ASSERT_GT(path.size(), suffix.size());
    EXPECT_EQ(suffix, path.substr(path.size() - suffix.size()));
    EXPECT_STREQ(L"ParaBlock", g_ParaBlock.m_szSection);
    // Compares addresses, not text: the store points at the global path itself.
    EXPECT_EQ(g_szIniPath, g_ParaBlock.m_pszIniFile);
    // There is no fixture here to detach the store from the ini file beside the program.
    g_ParaBlock.Reset();
    g_ParaBlock.SetFile(L"", NULL);
}

TEST(CParaBlockTest, IsDynamicallyCreatable) {
    EXPECT_STREQ("CParaBlock", RUNTIME_CLASS(CParaBlock)->m_lpszClassName);
    CObject* pObject = RUNTIME_CLASS(CParaBlock)->CreateObject();
    ASSERT_NE(nullptr, pObject);
    EXPECT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CParaBlock)));
    EXPECT_EQ(-1, static_cast<CParaBlock*>(pObject)->GetValue(PARA_SPLIT_JPG2JPG));
    delete pObject;
}
