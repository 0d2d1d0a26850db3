// The pages' file dialog on Wine's real system dialog, driven from inside its modal loop: a
// missing file refused in an open dialog, a new file taken in a save dialog, the record's size
// for the two forms of the dialog, and the refusals of a chosen path.
#include "shell/dialogs/SingleFileSel.h"
#include "tests/framework/ModalDriver.h"
#include "tests/framework/TempFolder.h"

#include <gtest/gtest.h>

namespace {

const wchar_t kTiffFilter[] = L"TIFF Files(*.tif;*.tiff)|*.tif;*.tiff|All Files(*.*)|*.*||";

// Types a name into the system dialog's file name box and presses its OK button.
void ChooseName(HWND hDialog, const std::wstring& name) {
    // The newer dialog's name box is a combo box (cmb13), the older one's an edit (edt1).
    HWND hName = GetDlgItem(hDialog, 1148);
    if (hName == NULL)
        hName = GetDlgItem(hDialog, 1152);
    ASSERT_NE(nullptr, hName);
    SetWindowTextW(hName, name.c_str());
    SendMessageW(GetDlgItem(hDialog, IDOK), BM_CLICK, 0, 0);
}

// The dialog as it runs on a platform without the newer form.
class CLegacyFileSel : public CSingleFileSel {
public:
    using CSingleFileSel::CSingleFileSel;
    void UseLegacyForm() { m_bNewerDialog = FALSE; }
    int m_nListHeightBefore = -1;
    int m_nListHeightAfter = -1;
    void OnInitDone() override {
        m_nListHeightBefore = ListHeight();
        CSingleFileSel::OnInitDone();
        m_nListHeightAfter = ListHeight();
    }

private:
    int ListHeight() const {
        RECT rc;
        HWND hList = ::GetDlgItem(::GetParent(m_hWnd), 1120);
        return hList != NULL && ::GetWindowRect(hList, &rc) ? rc.bottom - rc.top : -1;
    }
};

} // namespace

TEST(SingleFileSelTest, AnOpenDialogRefusesAFileThatDoesNotExist) {
    TempFolder folder;
    MessageBoxRecorder boxes;
    CSingleFileSel dialog(TRUE, L".tif", NULL, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, kTiffFilter, NULL);
    ModalDriver driver;
    driver.Then([&](HWND hDialog) { ChooseName(hDialog, folder.Path(L"没有这个.tif")); });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(1, driver.Done());
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_STREQ(L"指定的文件不存在或文件名异常。", boxes.Boxes()[0].text);
    EXPECT_EQ(static_cast<LONG>(sizeof(OPENFILENAMEW)), static_cast<LONG>(dialog.SystemRecord().lStructSize))
        << "the newer form of the dialog";
}

TEST(SingleFileSelTest, AnOpenDialogTakesAnExistingFile) {
    TempFolder folder;
    ASSERT_TRUE(TempFolder::WriteBytes(folder.Path(L"书.tif"), "II*"));
    CSingleFileSel dialog(TRUE, L".tif", NULL, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, kTiffFilter, NULL);
    ModalDriver driver;
    driver.Then([&](HWND hDialog) { ChooseName(hDialog, folder.Path(L"书.tif")); });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(folder.Path(L"书.tif"), std::wstring(dialog.GetPathName()));
}

TEST(SingleFileSelTest, ASaveDialogTakesANewFileWithTheDefaultExtension) {
    TempFolder folder;
    MessageBoxRecorder boxes;
    CSingleFileSel dialog(FALSE, L".tif", NULL, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kTiffFilter, NULL);
    ModalDriver driver;
    driver.Then([&](HWND hDialog) { ChooseName(hDialog, folder.Path(L"合并后")); });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(folder.Path(L"合并后.tif"), std::wstring(dialog.GetPathName()));
    // Wine's dialog keeps the current folder even unasked: the request shows in the system's record.
    const DWORD kLeaveAlone = OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    EXPECT_EQ(kLeaveAlone, dialog.SystemRecord().Flags & kLeaveAlone);
}

TEST(SingleFileSelTest, CancelGivesIdCancelWithoutAMessage) {
    MessageBoxRecorder boxes;
    CSingleFileSel dialog(TRUE, L".tif", NULL, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, kTiffFilter, NULL);
    ModalDriver driver;
    driver.Then([](HWND hDialog) { SendMessageW(GetDlgItem(hDialog, IDCANCEL), BM_CLICK, 0, 0); });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(SingleFileSelTest, TheOlderFormRunsOnTheShortRecordWithADoubleFileList) {
    TempFolder folder;
    ASSERT_TRUE(TempFolder::WriteBytes(folder.Path(L"a.tif"), "II*"));
    CLegacyFileSel dialog(TRUE, L".tif", NULL, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, kTiffFilter, NULL);
    dialog.UseLegacyForm();
    ModalDriver driver;
    driver.Then([&](HWND hDialog) { ChooseName(hDialog, folder.Path(L"a.tif")); });
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(static_cast<LONG>(OPENFILENAME_SIZE_VERSION_400W), static_cast<LONG>(dialog.SystemRecord().lStructSize));
    if (dialog.m_nListHeightBefore > 0) {
        EXPECT_EQ(2 * dialog.m_nListHeightBefore, dialog.m_nListHeightAfter);
    } else {
        ADD_FAILURE() << "the system dialog has no file list area (1120)";
    }
}

TEST(SingleFileSelTest, ChosenPathsWithAQuestionMarkOrMissingInAnOpenDialogAreRefused) {
    TempFolder folder;
    ASSERT_TRUE(TempFolder::WriteBytes(folder.Path(L"有.tif"), "II*"));
    struct {
        std::wstring path;
        BOOL open;
        bool ok;
        LPCWSTR message;
    } cases[] = {
        {folder.Path(L"有.tif"), TRUE, true, NULL},
        {folder.Path(L"无.tif"), TRUE, false, L"指定的文件不存在或文件名异常。"},
        {folder.Path(L"无.tif"), FALSE, true, NULL},
        {L"C:\\问号?.tif", TRUE, false, L"路径含无效字符（?）：\r\nC:\\问号?.tif"},
        {L"C:\\问号?.tif", FALSE, false, L"路径含无效字符（?）：\r\nC:\\问号?.tif"},
    };
    MessageBoxRecorder boxes;
    for (const auto& c : cases) {
        boxes.Clear();
        EXPECT_EQ(c.ok, CheckChosenPath(c.path.c_str(), c.open) != FALSE) << c.path;
        if (c.message == NULL) {
            EXPECT_TRUE(boxes.Boxes().empty());
        } else {
            ASSERT_EQ(1u, boxes.Boxes().size()) << "one message, the existence test does not follow";
            EXPECT_STREQ(c.message, boxes.Boxes()[0].text);
        }
    }
}
