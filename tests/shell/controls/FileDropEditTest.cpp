// The path edit on a real dialog: drops, pastes, Ctrl+A, and the two path checks.
#include "shell/controls/FileDropEdit.h"
#include "framework/DataExchange.h"
#include "framework/Dialog.h"
#include "tests/framework/ModalDriver.h"
#include "tests/framework/TempFolder.h"
#include "tests/shell/ShellWindowTestIds.h"
#include "tests/shell/ShellWindowTestSupport.h"

#include <gtest/gtest.h>

#include <ole2.h>

#include <utility>

using shelltest::MakeDropFiles;
using shelltest::SendCtrlKey;
using shelltest::SetClipboardFiles;

namespace {

class CEditsDialog : public CDialog {
public:
    CEditsDialog() : CDialog(IDD_SHELLTEST_EDITS) {}
    CFileDropEdit m_editPath;
    std::vector<std::pair<std::wstring, LPARAM>> m_received;

    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_SHELLTEST_PATH, m_editPath); }
    LRESULT OnFileDropped(WPARAM wParam, LPARAM lParam) {
        m_received.emplace_back(reinterpret_cast<LPCWSTR>(wParam), lParam);
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEditsDialog, CDialog)
ON_MESSAGE(WM_FILE_DROPPED, OnFileDropped)
END_MESSAGE_MAP()

// A dialog that gives none of its windows the focus.
class CUnfocusedEditsDialog : public CEditsDialog {
public:
    BOOL OnInitDialog() override {
        CEditsDialog::OnInitDialog();
        return FALSE;
    }
};

class FileDropEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dialog.Create(IDD_SHELLTEST_EDITS));
        m_hEdit = m_dialog.m_editPath.m_hWnd;
        ASSERT_NE(nullptr, m_hEdit);
    }
    void TearDown() override {
        SetClipboardFiles(m_dialog.m_hWnd, {});
        m_dialog.DestroyWindow();
    }
    void Drop(const std::vector<std::wstring>& paths) {
        SendMessageW(m_hEdit, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDropFiles(paths)), 0);
    }
    std::wstring EditText() const {
        WCHAR szText[MAX_PATH] = L"";
        GetWindowTextW(m_hEdit, szText, MAX_PATH);
        return szText;
    }
    CEditsDialog m_dialog;
    HWND m_hEdit = NULL;
};

} // namespace

TEST_F(FileDropEditTest, BindingTheEditLetsTheShellDropOnIt) {
    EXPECT_NE(0, GetWindowLongW(m_hEdit, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_EQ(0, GetWindowLongW(GetDlgItem(m_dialog.m_hWnd, IDC_SHELLTEST_OTHER), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

TEST_F(FileDropEditTest, OnlyTheFirstDroppedFileGoesToTheParentAndTheTextStays) {
    SetWindowTextW(m_hEdit, L"原来的");
    Drop({L"C:\\扫描\\第一.tif", L"C:\\扫描\\第二.tif", L"C:\\扫描\\第三.tif"});
    ASSERT_EQ(1u, m_dialog.m_received.size());
    EXPECT_EQ(L"C:\\扫描\\第一.tif", m_dialog.m_received[0].first);
    EXPECT_EQ(IDC_SHELLTEST_PATH, m_dialog.m_received[0].second);
    EXPECT_EQ(L"原来的", EditText());
}

TEST_F(FileDropEditTest, DropsOfNoFileOrOfAPathTooLongSendNothing) {
    Drop({});
    std::wstring longest = L"C:\\" + std::wstring(252, L'a') + L".tif"; // 259 characters
    std::wstring tooLong = longest + L"f";                              // 260
    std::wstring wayTooLong = L"C:\\" + std::wstring(1000, L'b');
    Drop({tooLong});
    Drop({wayTooLong, longest});
    EXPECT_TRUE(m_dialog.m_received.empty());
    Drop({longest});
    ASSERT_EQ(1u, m_dialog.m_received.size());
    EXPECT_EQ(longest, m_dialog.m_received[0].first);
}

TEST_F(FileDropEditTest, CtrlASelectsTheWholeText) {
    SetWindowTextW(m_hEdit, L"D:\\很长的\\路径\\文件.tif");
    SendMessageW(m_hEdit, EM_SETSEL, 3, 3);
    SendCtrlKey(m_hEdit, 'A');
    DWORD dwStart = 99, dwEnd = 0;
    SendMessageW(m_hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd));
    EXPECT_EQ(0u, dwStart);
    EXPECT_EQ(static_cast<DWORD>(EditText().size()), dwEnd);
    SendMessageW(m_hEdit, WM_KEYDOWN, 'A', 1); // without Ctrl the key is the edit's own
    SendMessageW(m_hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd));
    EXPECT_EQ(0u, dwStart);
}

// Wine's input method starts COM on a thread once one of its windows takes the focus, so a
// thread where nothing started COM is one whose windows never had the focus.
TEST(FileDropEditThreadTest, CtrlVOnAThreadWithoutComTakesNothing) {
    struct Outcome {
        bool comAbsent = false;
        bool fileListThere = false;
        size_t received = 99;
    } outcome;
    HANDLE hThread = CreateThread(
        NULL, 0,
        [](LPVOID pParam) -> DWORD {
            Outcome* pOutcome = static_cast<Outcome*>(pParam);
            APTTYPE type;
            APTTYPEQUALIFIER qualifier;
            pOutcome->comAbsent = FAILED(CoGetApartmentType(&type, &qualifier));
            CUnfocusedEditsDialog dialog;
            if (!dialog.Create(IDD_SHELLTEST_EDITS))
                return 1;
            SetClipboardFiles(dialog.m_hWnd, {L"C:\\扫描\\一.tif"});
            pOutcome->fileListThere = IsClipboardFormatAvailable(CF_HDROP) != FALSE;
            SendCtrlKey(dialog.m_editPath.m_hWnd, 'V');
            pOutcome->received = dialog.m_received.size();
            SetClipboardFiles(dialog.m_hWnd, {});
            dialog.DestroyWindow();
            return 0;
        },
        &outcome, 0, NULL);
    ASSERT_NE(nullptr, hThread);
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    EXPECT_TRUE(outcome.comAbsent);
    EXPECT_TRUE(outcome.fileListThere);
    EXPECT_EQ(0u, outcome.received);
}

TEST_F(FileDropEditTest, CtrlVWhereOleRunsSendsTheFirstFileOfTheClipboard) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(NULL)));
    ASSERT_TRUE(SetClipboardFiles(m_dialog.m_hWnd, {L"C:\\扫描\\一.tif", L"C:\\扫描\\二.tif"}));
    SendCtrlKey(m_hEdit, 'V');
    ASSERT_EQ(1u, m_dialog.m_received.size());
    EXPECT_EQ(L"C:\\扫描\\一.tif", m_dialog.m_received[0].first);
    EXPECT_EQ(IDC_SHELLTEST_PATH, m_dialog.m_received[0].second);

    // Text but no file list, and an empty clipboard: nothing.
    ASSERT_TRUE(SetClipboardFiles(m_dialog.m_hWnd, {}, L"C:\\文本.tif"));
    SendCtrlKey(m_hEdit, 'V');
    ASSERT_TRUE(SetClipboardFiles(m_dialog.m_hWnd, {}));
    SendCtrlKey(m_hEdit, 'V');
    EXPECT_EQ(1u, m_dialog.m_received.size());
    OleUninitialize();
}

TEST(PathInputChecksTest, FoldersAndFilesAsThePagesTakeThem) {
    TempFolder folder;
    CreateDirectoryW(folder.Path(L"pages.tif").c_str(), NULL);
    for (LPCWSTR name : {L"X.TIFF", L"a.tif", L"scan.tif.bak", L"notes.TXT", L"noext"})
        ASSERT_TRUE(TempFolder::WriteBytes(folder.Path(name), "x"));
    struct {
        std::wstring path;
        LPCWSTR extension;
        bool ok;
    } cases[] = {
        {folder.Path(L"X.TIFF"), NULL, true},       {folder.Path(L"a.tif"), NULL, true},
        {folder.Path(L"pages.tif"), NULL, true},    {folder.Path(L"scan.tif.bak"), NULL, false},
        {folder.Path(L"missing.tif"), NULL, false}, {folder.Path(L"noext"), NULL, false},
        {folder.Path(L"notes.TXT"), L".txt", true}, {folder.Path(L"a.tif"), L".txt", false},
        {folder.Path(L"notes.TXT"), NULL, false},   {L"C:\\" + std::wstring(300, L'p') + L".tif", NULL, false},
    };
    MessageBoxRecorder boxes;
    for (const auto& c : cases) {
        boxes.Clear();
        EXPECT_EQ(c.ok, CheckFileInput(c.path.c_str(), c.extension) != FALSE) << c.path;
        if (c.ok) {
            EXPECT_TRUE(boxes.Boxes().empty());
        } else {
            ASSERT_EQ(1u, boxes.Boxes().size());
            EXPECT_STREQ(c.extension ? L"请选择一个有效的.txt文件。" : L"请选择一个有效的TIFF文件。",
                         boxes.Boxes()[0].text);
            EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION), boxes.Boxes()[0].type);
        }
    }

    boxes.Clear();
    EXPECT_TRUE(CheckFolderInput(folder.Path(L"pages.tif").c_str()));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(CheckFolderInput(folder.Path(L"a.tif").c_str()));
    EXPECT_FALSE(CheckFolderInput(folder.Path(L"nowhere").c_str()));
    EXPECT_FALSE(CheckFolderInput((L"C:\\" + std::wstring(400, L'd')).c_str()));
    ASSERT_EQ(3u, boxes.Boxes().size());
    EXPECT_STREQ(L"请选择一个有效的文件夹。", boxes.Boxes()[0].text);
}
