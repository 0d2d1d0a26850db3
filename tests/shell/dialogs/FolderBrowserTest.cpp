// The folder dialog: the OK rule's checks without a window, then both variants on Wine's real
// shell dialog, driven from inside its modal loop.
#include "shell/dialogs/FolderBrowser.h"
#include "shell/dialogs/LegacyFolderBrowser.h"
#include "shell/dialogs/NewFolderBrowser.h"
#include "tests/framework/ModalDriver.h"
#include "tests/framework/TempFolder.h"
#include "tests/framework/WindowProbes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns at most 1023 characters, which leaves room to see that the 259 limit of the edit box
// comes from the dialog code and not from this helper.
std::wstring Text(HWND hWnd) {
    WCHAR szText[1024] = L"";
    GetWindowTextW(hWnd, szText, 1024);
    return szText;
}

// The dialog's path edit box: 14148 in the older dialog; Wine's newer dialog has its edit box at
// 14149 (and a label "Folder:" at 14148).
HWND PathEdit(HWND hDialog) {
    // If the control is missing, szClass stays empty and the search by class runs as well.
    HWND hEdit = GetDlgItem(hDialog, IDC_BROWSE_EDIT);
    WCHAR szClass[16] = L"";
    GetClassNameW(hEdit, szClass, 16);
    return lstrcmpiW(szClass, L"Edit") == 0 ? hEdit : FindWindowExW(hDialog, NULL, L"Edit", NULL);
}

BOOL OkEnabled(HWND hDialog) {
    return IsWindowEnabled(GetDlgItem(hDialog, IDOK));
}

void PressOk(HWND hDialog) {
    // SendMessage returns only after the dialog has handled the click, so the caller can look at
    // the focus, or press again, on the very next line.
    SendMessageW(GetDlgItem(hDialog, IDOK), BM_CLICK, 0, 0);
}

void Select(HWND hDialog, LPCWSTR lpszPath) {
    // TRUE says that the last argument is a path string; SelectVirtualItem passes FALSE with an
    // item id list instead.
    SendMessageW(hDialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(lpszPath));
}

// "My Computer": an item of the tree without a file-system path.
void SelectVirtualItem(HWND hDialog) {
    LPITEMIDLIST pidl = NULL;
    ASSERT_TRUE(SUCCEEDED(SHGetSpecialFolderLocation(NULL, CSIDL_DRIVES, &pidl)));
    SendMessageW(hDialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(pidl));
    // The shell allocates the list and the caller frees it, here after SendMessage has returned
    // and the dialog is done with it.
    CoTaskMemFree(pidl);
}

// What the edit box shows and whether OK is enabled, for a drive root and then for an item
// without a file-system path.
struct SelectionOutcome {
    // The two flags start at the opposite of what ExpectSelectionOutcome wants, so a driver step
    // that never ran fails the test.
    std::wstring rootShown;
    BOOL bRootOk = FALSE;
    std::wstring virtualShown;
    BOOL bVirtualOk = TRUE;
};

// The root comes first so that the second selection has something to undo: the box must go from a
// path to empty, and OK from enabled to disabled.
SelectionOutcome SelectRootThenVirtualItem(HWND hDialog, HWND hEdit) {
    SelectionOutcome outcome;
    Select(hDialog, L"C:\\");
    outcome.rootShown = Text(hEdit);
    outcome.bRootOk = OkEnabled(hDialog);
    SelectVirtualItem(hDialog);
    outcome.virtualShown = Text(hEdit);
    outcome.bVirtualOk = OkEnabled(hDialog);
    return outcome;
}

void ExpectSelectionOutcome(const SelectionOutcome& outcome) {
    EXPECT_EQ(L"C:\\", outcome.rootShown);
    EXPECT_TRUE(outcome.bRootOk);
    EXPECT_EQ(L"", outcome.virtualShown);
    EXPECT_FALSE(outcome.bVirtualOk);
}

RECT ScreenRect(HWND hDialog, int nID) {
    // Stays all zero if the dialog has no control with this id.
    RECT rc = {};
    GetWindowRect(GetDlgItem(hDialog, nID), &rc);
    return rc;
}

// Gives the tests a folder that exists on any installation. It comes without a trailing backslash
// unless it is a drive root, so adding one turns it into a path that must be refused.
std::wstring WindowsFolder() {
    WCHAR szPath[MAX_PATH];
    GetWindowsDirectoryW(szPath, MAX_PATH);
    return szPath;
}

// Compared character for character with the message box text, so it has to change together with
// the wording in the dialog code.
const wchar_t kRefusal[] = L"您所指定的文件夹\n\n%s\n\n无效。请重新指定。";

std::wstring Refusal(const std::wstring& path) {
    CString text;
    text.Format(kRefusal, path.c_str());
    return static_cast<LPCWSTR>(text);
}

} // namespace

// Dots and blanks are fine inside a name, as in "a..b", but not at either end, and a leading tab
// counts as a blank. Characters that Windows forbids in file names are refused anywhere.
TEST(FolderPathChecksTest, FolderNames) {
    struct {
        LPCWSTR name;
        BOOL ok;
    } cases[] = {
        {L"scan", TRUE},   {L"a..b", TRUE},    {L"扫描 2", TRUE}, {L"", FALSE},     {L".git", FALSE}, {L"end.", FALSE},
        {L" lead", FALSE}, {L"trail ", FALSE}, {L"\ttab", FALSE}, {L"a\"b", FALSE}, {L"a*b", FALSE},  {L"a/b", FALSE},
        {L"a:b", FALSE},   {L"a<b", FALSE},    {L"a>b", FALSE},   {L"a?b", FALSE},  {L"a\\b", FALSE}, {L"a|b", FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ok, IsValidFolderName(c.name, lstrlenW(c.name))) << c.name;
}

// 0 means well formed and 1 refused. This looks at the text alone: no drive or folder needs to
// exist. A drive root is the one form that ends in a backslash; elsewhere a trailing or doubled
// backslash leaves an empty name and is refused, as are network paths and forward slashes.
TEST(FolderPathChecksTest, PathSyntax) {
    struct {
        LPCWSTR path;
        int result;
    } cases[] = {
        {L"C:\\", 0},
        {L"z:\\", 0},
        {L"C:\\Windows", 0},
        {L"c:\\a\\b..c\\d", 0},
        {L"C:", 1},
        {L"C:\\Windows\\", 1},
        {L"C:\\\\Windows", 1},
        {L"\\\\server\\share", 1},
        {L"Windows", 1},
        {L"C:/Windows", 1},
        {L"1:\\Windows", 1},
        {L"C:\\.git", 1},
        {L"C:\\a\\ b", 1},
        {L"", 1},
        {L"CC\\", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, CheckFolderPathSyntax(c.path)) << c.path;
}

TEST(FolderPathChecksTest, ATypedFolderMustExistAndBeWellFormedAndIsRefusedWithOneMessage) {
    TempFolder folder;
    // The folder really exists, so its refusal below can come only from the form of its name, not
    // from a failed existence test.
    CreateDirectoryW(folder.Path(L".git").c_str(), NULL);
    CreateDirectoryW(folder.Path(L"a..b").c_str(), NULL);
    ASSERT_TRUE(TempFolder::WriteBytes(folder.Path(L"file.tif"), "x"));
    std::wstring windows = WindowsFolder();
    // The same folder in capitals must pass, as letter case does not matter to the file system.
    std::wstring upper = windows;
    for (wchar_t& ch : upper)
        ch = static_cast<wchar_t>(towupper(ch));
    // substr(3) drops the drive and its backslash, so "C:\Windows" comes back as "C:" with two
    // backslashes before "Windows". The last path is longer than MAX_PATH and must still be
    // refused with its full text.
    struct {
        std::wstring path;
        int result;
    } cases[] = {
        {L"C:\\", 0},
        {windows, 0},
        {upper, 0},
        {folder.Path(L"a..b"), 0},
        {folder.Path(L"file.tif"), 0}, // only existence and form count
        {L"C:", 1},
        {windows + L"\\", 1},
        {L"C:\\\\" + windows.substr(3), 1},
        {folder.Path(L".git"), 1},
        {folder.Path(L"没有"), 1},
        {L"C:\\" + std::wstring(300, L'x'), 1},
    };
    MessageBoxRecorder boxes;
    for (const auto& c : cases) {
        boxes.Clear();
        EXPECT_EQ(c.result, ValidateTypedFolder(c.path.c_str())) << c.path;
        if (c.result == 0) {
            EXPECT_TRUE(boxes.Boxes().empty());
        } else {
            // An assertion rather than an expectation, because the lines after it read the first
            // box.
            ASSERT_EQ(1u, boxes.Boxes().size()) << c.path;
            EXPECT_EQ(Refusal(c.path), std::wstring(boxes.Boxes()[0].text));
            EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION), boxes.Boxes()[0].type);
        }
    }
}

// The version is packed as major * 65536 + minor, so 6.0 gives 0x60000. A library that is not
// found and one without the version function both give 0, which counts as older than any real
// version.
TEST(FolderPathChecksTest, LibraryVersions) {
    EXPECT_EQ(0x60000u, QueryDllVersion(L"Shell32.dll")) << "Wine's shell library says 6.0";
    EXPECT_EQ(0u, QueryDllVersion(L"no_such_library.dll"));
    EXPECT_EQ(0u, QueryDllVersion(L"kernel32.dll")) << "no DllGetVersion";
    CFolderBrowser browser(L"选择", L"请选择文件夹：", L"", NULL, FALSE, NULL, TRUE);
    EXPECT_TRUE(browser.IsNewStyle());
}

TEST(FolderPathChecksTest, TheNewerDialogsSize) {
    EXPECT_EQ(560, CNewFolderBrowser::NewDialogSize(CSize(500, 400), CSize(400, 300), CSize(500, 400)).cx);
    EXPECT_EQ(480, CNewFolderBrowser::NewDialogSize(CSize(500, 400), CSize(400, 300), CSize(500, 400)).cy);
    // The third size is one pixel narrower than the first, though 20 taller, and that is enough to
    // keep the first size unchanged. When the two are equal, as above, the dialog grows to 560 by
    // 480.
    CSize kept = CNewFolderBrowser::NewDialogSize(CSize(500, 400), CSize(400, 300), CSize(499, 420));
    EXPECT_EQ(500, kept.cx);
    EXPECT_EQ(400, kept.cy);
}

TEST(NewFolderBrowserTest, TheInitialFolderShowsAsGivenAndOkTakesOnlyAValidFolder) {
    std::wstring windows = WindowsFolder();
    // Small drive letter, capitals after it: "C:\Windows" becomes "c:\WINDOWS". It is still the
    // same folder, but spelled as the shell would not spell it, which lets the checks tell the
    // caller's text from the shell's.
    std::wstring given = L"c:" + windows.substr(2);
    for (size_t i = 3; i < given.size(); ++i)
        given[i] = static_cast<wchar_t>(towupper(given[i]));
    CFolderBrowser browser(L"选择存放 TIFF 文件的文件夹", L"请选择源文件夹：", given.c_str(), NULL, FALSE, NULL, TRUE);
    MessageBoxRecorder boxes;
    // Filled inside the modal loop and checked after DoModal returns, since a failed assertion in
    // the lambda would leave only the lambda.
    std::wstring shownAtStart, caption, afterReselect;
    SelectionOutcome selection;
    BOOL bTreeFocused = FALSE;
    BOOL bNewFolderButtonShown = TRUE;
    HWND hFocusAfterRefusal = NULL, hEdit = NULL;
    ModalDriver driver;
    driver.Then([&](HWND hDialog) {
        hEdit = PathEdit(hDialog);
        shownAtStart = Text(hEdit);
        caption = Text(hDialog);
        WCHAR szClass[32] = L"";
        GetClassNameW(GetFocus(), szClass, 32);
        bTreeFocused = lstrcmpiW(szClass, L"SysTreeView32") == 0;
        HWND hNewFolder = GetDlgItem(hDialog, 14150);
        // Reads the button's own style bit. IsWindowVisible would also depend on its parent being
        // shown.
        bNewFolderButtonShown = hNewFolder != NULL && (GetWindowLongW(hNewFolder, GWL_STYLE) & WS_VISIBLE);

        selection = SelectRootThenVirtualItem(hDialog, hEdit);
        Select(hDialog, given.c_str());
        afterReselect = Text(hEdit);

        // The trailing backslash makes the first OK fail. The dialog has to stay open with the
        // focus in the edit box, and the second OK then takes the valid text.
        SetWindowTextW(hEdit, (windows + L"\\").c_str());
        PressOk(hDialog);
        hFocusAfterRefusal = GetFocus();
        SetWindowTextW(hEdit, given.c_str());
        PressOk(hDialog);
    });
    EXPECT_EQ(IDOK, browser.DoModal());
    EXPECT_EQ(1, driver.Done());
    EXPECT_EQ(given, shownAtStart) << "the caller's text, letter case and all";
    EXPECT_EQ(L"选择存放 TIFF 文件的文件夹", caption);
    EXPECT_TRUE(bTreeFocused);
    EXPECT_FALSE(bNewFolderButtonShown);
    ExpectSelectionOutcome(selection);
    EXPECT_EQ(0, lstrcmpiW(given.c_str(), afterReselect.c_str()));
    EXPECT_NE(given, afterReselect) << "a later selection shows the shell's own text";
    EXPECT_EQ(hEdit, hFocusAfterRefusal);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(Refusal(windows + L"\\"), std::wstring(boxes.Boxes()[0].text));
    EXPECT_EQ(given, std::wstring(browser.GetPath())) << "the refused OK left the dialog open for the second";
}

TEST(NewFolderBrowserTest, TheRecordAndTheNewFolderButtonFollowTheCallersFlag) {
    CNewFolderBrowser withButton(L"选择", L"请选择文件夹：", L"C:\\", NULL, FALSE);
    // 0x51 is BIF_RETURNONLYFSDIRS (0x1) + BIF_EDITBOX (0x10) + BIF_NEWDIALOGSTYLE (0x40). The
    // other record adds BIF_NONEWFOLDERBUTTON (0x200), giving 0x251.
    EXPECT_EQ(0x51u, withButton.BrowseInfo().ulFlags);
    CNewFolderBrowser withoutButton(L"选择", L"请选择文件夹：", L"C:\\", NULL, TRUE);
    EXPECT_EQ(0x251u, withoutButton.BrowseInfo().ulFlags);
    EXPECT_EQ(nullptr, withoutButton.BrowseInfo().pidlRoot);

    BOOL bShown = FALSE;
    ModalDriver driver;
    driver.Then([&](HWND hDialog) {
        HWND hNewFolder = GetDlgItem(hDialog, 14150);
        bShown = hNewFolder != NULL && (GetWindowLongW(hNewFolder, GWL_STYLE) & WS_VISIBLE);
        SendMessageW(GetDlgItem(hDialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    // A cancelled folder dialog returns -1, not IDCANCEL.
    EXPECT_EQ(-1, withButton.DoModal());
    EXPECT_TRUE(bShown);
}

TEST(NewFolderBrowserTest, TheOwnerIsTheParentsTopLevelWindow) {
    CWnd main;
    ASSERT_TRUE(
        main.CreateEx(0, L"STATIC", L"主窗口", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 300), NULL, 0));
    HWND hChild =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, main.m_hWnd, NULL, NULL, NULL);
    // A child control is passed as the parent, yet the dialog must be owned by the top-level
    // window above it; otherwise the main window would stay usable behind a modal dialog.
    CFolderBrowser browser(L"选择", L"请选择文件夹：", L"C:\\", CWnd::FromHandle(hChild), FALSE, NULL, FALSE);
    HWND hOwner = NULL;
    ModalDriver driver;
    driver.Then([&](HWND hDialog) {
        hOwner = GetWindow(hDialog, GW_OWNER);
        // Posted, not sent, so that this step returns to the modal loop before the dialog starts
        // to close.
        PostMessageW(hDialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(-1, browser.DoModal());
    EXPECT_EQ(main.m_hWnd, hOwner);
    main.DestroyWindow();
}

TEST(LegacyFolderBrowserTest, TheSystemsOlderDialogGetsAnEditBoxAndTheButtonsAtTheTopRight) {
    std::wstring windows = WindowsFolder();
    CLegacyFolderBrowser browser(L"选择存放 TIFF 文件的文件夹", L"请选择文件夹：", windows.c_str(), NULL);
    // 0x5 is BIF_RETURNONLYFSDIRS (0x1) + BIF_STATUSTEXT (0x4). The status line is asked for but
    // must not be seen, as bStatusVisible checks.
    EXPECT_EQ(0x5u, browser.BrowseInfo().ulFlags);
    BOOL bStatusVisible = TRUE;
    std::wstring shownAtStart;
    SelectionOutcome selection;
    BOOL bEmptiedOk = TRUE, bTypedOk = FALSE;
    RECT rcOK = {}, rcCancel = {}, rcTitle = {}, rcWindow = {}, rcEdit = {}, rcTree = {};
    LOGFONTW editFont = {}, dialogFont = {};
    ModalDriver driver;
    driver.Then([&](HWND hDialog) {
        bStatusVisible = IsWindowVisible(GetDlgItem(hDialog, IDC_BROWSE_STATUS));
        HWND hEdit = GetDlgItem(hDialog, IDC_BROWSE_EDIT);
        shownAtStart = Text(hEdit);
        editFont = ControlFont(hEdit);
        dialogFont = ControlFont(hDialog);
        rcOK = ScreenRect(hDialog, IDOK);
        rcCancel = ScreenRect(hDialog, IDCANCEL);
        rcTitle = ScreenRect(hDialog, IDC_BROWSE_TITLE);
        rcEdit = ScreenRect(hDialog, IDC_BROWSE_EDIT);
        rcTree = ScreenRect(hDialog, IDC_BROWSE_TREE);
        GetWindowRect(hDialog, &rcWindow);

        selection = SelectRootThenVirtualItem(hDialog, hEdit);
        // A lone "C" is no valid folder, yet it enables OK: while typing only emptiness counts,
        // and the real check waits until OK is pressed.
        SetWindowTextW(hEdit, L"C");
        bTypedOk = OkEnabled(hDialog);
        SetWindowTextW(hEdit, L"");
        bEmptiedOk = OkEnabled(hDialog);
        SetWindowTextW(hEdit, L"C:\\");
        PressOk(hDialog);
    });
    EXPECT_EQ(IDOK, browser.DoModal());
    EXPECT_EQ(L"C:\\", std::wstring(browser.GetPath()));
    EXPECT_FALSE(bStatusVisible);
    EXPECT_EQ(0, lstrcmpiW(windows.c_str(), shownAtStart.c_str())) << shownAtStart;
    EXPECT_STREQ(dialogFont.lfFaceName, editFont.lfFaceName);
    EXPECT_EQ(rcTitle.top, rcOK.top);
    EXPECT_EQ(rcTitle.top, rcCancel.top);
    // The title's distance from the left window edge serves as the margin, and the right and
    // bottom edges are held to the same figure, window frame included.
    int nMargin = rcTitle.left - rcWindow.left;
    EXPECT_EQ(rcWindow.right - nMargin, rcCancel.right);
    // The gap of 8 pixels is checked only when both buttons have the same width.
    if (rcOK.right - rcOK.left == rcCancel.right - rcCancel.left) {
        EXPECT_EQ(8, rcCancel.left - rcOK.right);
    }
    EXPECT_EQ(rcWindow.right - nMargin, rcEdit.right);
    EXPECT_EQ(rcWindow.right - nMargin, rcTree.right);
    EXPECT_EQ(rcWindow.bottom - nMargin, rcTree.bottom);
    EXPECT_EQ(23, rcEdit.bottom - rcEdit.top);
    EXPECT_EQ(rcTree.left, rcEdit.left);
    ExpectSelectionOutcome(selection);
    EXPECT_TRUE(bTypedOk);
    EXPECT_FALSE(bEmptiedOk);
}

// 259 is MAX_PATH less the terminating null. The typed text has 3 + 400 = 403 characters, so the
// message shows the root followed by 256 of the x's.
TEST(LegacyFolderBrowserTest, AnEditBoxOfMoreThan259CharactersIsReadAsItsFirst259) {
    CLegacyFolderBrowser browser(L"选择", L"请选择文件夹：", L"C:\\", NULL);
    MessageBoxRecorder boxes;
    std::wstring typed = L"C:\\" + std::wstring(400, L'x');
    ModalDriver driver;
    driver.Then([&](HWND hDialog) {
        SetWindowTextW(GetDlgItem(hDialog, IDC_BROWSE_EDIT), typed.c_str());
        PressOk(hDialog);
        // The refusal leaves the dialog open, so Cancel is needed to end DoModal.
        SendMessageW(GetDlgItem(hDialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(-1, browser.DoModal());
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(Refusal(typed.substr(0, 259)), std::wstring(boxes.Boxes()[0].text));
    // The refused text stays in the path even after Cancel, so callers have to check the result of
    // DoModal before using it.
    EXPECT_EQ(259, browser.GetPath().GetLength());
}

TEST(FolderBrowserTest, AnEmptyInitialFolderOpensBothDialogsWithAnEmptyEditBoxAndOkDisabled) {
    CFolderBrowser newer(L"选择", L"请选择文件夹：", L"", NULL, FALSE, NULL, TRUE);
    CLegacyFolderBrowser older(L"选择", L"请选择文件夹：", L"", NULL);
    struct Shown {
        // Both starting values differ from the expected ones, so a dialog that was never looked at
        // cannot pass.
        std::wstring text = L"?";
        BOOL bOk = TRUE;
    } newerShown, olderShown;
    // Builds one step per dialog. The step keeps a reference to its Shown, which therefore has to
    // live until that dialog has closed.
    auto look = [](Shown& shown) {
        return [&shown](HWND hDialog) {
            shown.text = Text(PathEdit(hDialog));
            shown.bOk = OkEnabled(hDialog);
            SendMessageW(GetDlgItem(hDialog, IDCANCEL), BM_CLICK, 0, 0);
        };
    };
    ModalDriver driver;
    // The steps are used in order, one per dialog, so the newer dialog has to run first, as it
    // does below.
    driver.Then(look(newerShown)).Then(look(olderShown));
    EXPECT_EQ(-1, newer.DoModal());
    EXPECT_EQ(-1, older.DoModal());
    EXPECT_EQ(2, driver.Done());
    EXPECT_EQ(L"", newerShown.text);
    EXPECT_FALSE(newerShown.bOk);
    EXPECT_EQ(L"", olderShown.text);
    EXPECT_FALSE(olderShown.bOk);
}
