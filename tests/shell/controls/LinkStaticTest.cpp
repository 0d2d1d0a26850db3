// Links on real static controls: fitted to their text, underlined, coloured by state, the hand
// cursor, a tooltip with the target, and a click that opens the target through the shell seam.
#include "shell/controls/LinkStatic.h"

#include "shell/dialogs/AboutDlg.h"

#include "framework/Dialog.h"
#include "res/resource.h"
#include "tests/framework/ModalDriver.h"
#include "tests/services/ShellRecorder.h"
#include "tests/shell/ShellTestIds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const COLORREF kLinkColour = RGB(0, 0, 238);
const COLORREF kVisitedColour = RGB(85, 26, 139);
const WCHAR kTarget[] = L"https://libtiff.gitlab.io/libtiff/";

SIZE TextExtent(HWND hWnd) {
    WCHAR szText[256];
    int nLength = ::GetWindowTextW(hWnd, szText, 256);
    HDC hDC = ::GetDC(hWnd);
    HGDIOBJ hOld = ::SelectObject(hDC, reinterpret_cast<HGDIOBJ>(::SendMessageW(hWnd, WM_GETFONT, 0, 0)));
    SIZE size = {};
    ::GetTextExtentPoint32W(hDC, szText, nLength, &size);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(hWnd, hDC);
    return size;
}

CRect RectInParent(HWND hWnd) {
    CRect rect;
    ::GetWindowRect(hWnd, &rect);
    ::MapWindowPoints(NULL, ::GetParent(hWnd), reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

// The tooltip text of the tool that covers a window, from the tooltips of its top-level window.
std::wstring TipText(HWND hTool) {
    HWND hTop = ::GetAncestor(hTool, GA_ROOT);
    for (HWND h = ::GetWindow(::GetDesktopWindow(), GW_CHILD); h != NULL; h = ::GetWindow(h, GW_HWNDNEXT)) {
        WCHAR szClass[64];
        ::GetClassNameW(h, szClass, 64);
        if (::GetWindow(h, GW_OWNER) != hTop || lstrcmpiW(szClass, TOOLTIPS_CLASSW) != 0)
            continue;
        WCHAR szText[512] = L"";
        TOOLINFOW ti = {};
        ti.cbSize = TTTOOLINFOW_V2_SIZE;
        ti.hwnd = hTool;
        ti.uId = 1;
        ti.lpszText = szText;
        ::SendMessageW(h, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&ti));
        if (szText[0] != L'\0')
            return szText;
    }
    return L"<no tooltip>";
}

// The text colour and brush a static gets from its dialog for painting.
COLORREF PaintColour(HWND hStatic, HBRUSH* phBrush = NULL) {
    HDC hDC = ::CreateCompatibleDC(NULL);
    ::SetTextColor(hDC, RGB(1, 2, 3));
    HBRUSH hBrush = reinterpret_cast<HBRUSH>(::SendMessageW(
        ::GetParent(hStatic), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hDC), reinterpret_cast<LPARAM>(hStatic)));
    COLORREF colour = ::GetTextColor(hDC);
    ::DeleteDC(hDC);
    if (phBrush != NULL)
        *phBrush = hBrush;
    return colour;
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_host.Create(IDD_TEST_LINK_HOST));
        m_before[0] = RectInParent(::GetDlgItem(m_host.m_hWnd, IDC_TEST_LINK_LEFT));
        m_before[1] = RectInParent(::GetDlgItem(m_host.m_hWnd, IDC_TEST_LINK_CENTER));
        m_before[2] = RectInParent(::GetDlgItem(m_host.m_hWnd, IDC_TEST_LINK_RIGHT));
        ASSERT_TRUE(m_left.SubclassDlgItem(IDC_TEST_LINK_LEFT, &m_host));
        m_left.SetTarget(kTarget);
    }
    void TearDown() override { m_host.DestroyWindow(); }

    void Click(CLinkStatic& link) {
        m_host.SendMessage(WM_COMMAND, MAKEWPARAM(link.GetDlgCtrlID(), STN_CLICKED),
                           reinterpret_cast<LPARAM>(link.m_hWnd));
    }

    CDialog m_host;
    CLinkStatic m_left, m_centre, m_right;
    CRect m_before[3];
};

// The classes root of this process replaced by a key of the test's own, with a ".htm" class whose
// open command is given (none when NULL); put back afterwards.
class HtmlCommand {
public:
    explicit HtmlCommand(LPCWSTR lpszCommand) {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kRoot, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &m_hRoot, NULL);
        SetDefault(L".htm", L"VarnoltTestPage");
        if (lpszCommand != NULL)
            SetDefault(L"VarnoltTestPage\\shell\\open\\command", lpszCommand);
        ::RegOverridePredefKey(HKEY_CLASSES_ROOT, m_hRoot);
    }
    ~HtmlCommand() {
        ::RegOverridePredefKey(HKEY_CLASSES_ROOT, NULL);
        ::RegCloseKey(m_hRoot);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRoot);
    }

private:
    static constexpr LPCWSTR kRoot = L"Software\\VarnoltTest\\Classes";
    void SetDefault(LPCWSTR lpszKey, LPCWSTR lpszValue) {
        HKEY hKey = NULL;
        ::RegCreateKeyExW(m_hRoot, lpszKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &hKey, NULL);
        ::RegSetValueExW(hKey, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                         static_cast<DWORD>((wcslen(lpszValue) + 1) * sizeof(WCHAR)));
        ::RegCloseKey(hKey);
    }
    HKEY m_hRoot = NULL;
};

} // namespace

TEST_F(LinkTest, KeepsItsTextShowsTheTargetAndFitsTheUnderlinedText) {
    WCHAR szText[64];
    m_left.GetWindowText(szText, 64);
    EXPECT_STREQ(szText, L"libtiff");
    EXPECT_EQ(m_left.GetTarget(), CString(kTarget));
    EXPECT_EQ(TipText(m_left.m_hWnd), std::wstring(kTarget));
    EXPECT_TRUE(m_left.GetStyle() & SS_NOTIFY);

    LOGFONTW lf = {};
    ::GetObjectW(m_left.GetFont(), sizeof(lf), &lf);
    EXPECT_TRUE(lf.lfUnderline);

    SIZE text = TextExtent(m_left.m_hWnd);
    CRect rect = RectInParent(m_left.m_hWnd);
    EXPECT_EQ(rect.Width(), text.cx);
    EXPECT_EQ(rect.Height(), text.cy);
    EXPECT_EQ(rect.left, m_before[0].left);
    EXPECT_EQ(rect.top, m_before[0].top);
}

TEST_F(LinkTest, CentredAndRightAlignedLinksKeepTheirCentreAndRightEdge) {
    ASSERT_TRUE(m_centre.SubclassDlgItem(IDC_TEST_LINK_CENTER, &m_host));
    ASSERT_TRUE(m_right.SubclassDlgItem(IDC_TEST_LINK_RIGHT, &m_host));
    CRect centre = RectInParent(m_centre.m_hWnd), right = RectInParent(m_right.m_hWnd);
    EXPECT_EQ(centre.Width(), TextExtent(m_centre.m_hWnd).cx);
    EXPECT_LE(std::abs((centre.left + centre.right) - (m_before[1].left + m_before[1].right)), 1);
    EXPECT_EQ(right.Width(), TextExtent(m_right.m_hWnd).cx);
    EXPECT_EQ(right.right, m_before[2].right);
}

TEST_F(LinkTest, HandCursorOverTheLink) {
    LRESULT handled =
        m_left.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_left.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_TRUE(handled);
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(::GetModuleHandleW(NULL), MAKEINTRESOURCEW(IDC_HAND_CURSOR)));
}

TEST_F(LinkTest, HoverColourWhileTheMouseIsOver) {
    HBRUSH hBrush = NULL;
    EXPECT_EQ(PaintColour(m_left.m_hWnd, &hBrush), kLinkColour);
    EXPECT_EQ(hBrush, static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH)));

    m_left.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(m_left.IsMouseOver());
    EXPECT_EQ(::GetCapture(), m_left.m_hWnd);
    EXPECT_EQ(PaintColour(m_left.m_hWnd), ::GetSysColor(COLOR_HIGHLIGHT));

    CRect client;
    m_left.GetClientRect(&client);
    m_left.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(client.right + 5, 2));
    EXPECT_FALSE(m_left.IsMouseOver());
    EXPECT_NE(::GetCapture(), m_left.m_hWnd);
    EXPECT_EQ(PaintColour(m_left.m_hWnd), kLinkColour);
}

TEST_F(LinkTest, ClickOpensTheTargetAndTurnsTheLinkVisited) {
    ShellRecorder shell;
    MessageBoxRecorder boxes;
    Click(m_left);
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].verb, L"open");
    EXPECT_EQ(shell.Calls()[0].file, std::wstring(kTarget));
    EXPECT_EQ(shell.Calls()[0].owner, nullptr);
    EXPECT_EQ(shell.Calls()[0].show, SW_SHOW);
    EXPECT_TRUE(m_left.IsVisited());
    EXPECT_EQ(PaintColour(m_left.m_hWnd), kVisitedColour);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(LinkTest, TargetThatDoesNotOpenTriesTheHtmlCommandThenTellsWhy) {
    struct Case {
        LPCWSTR command;
        std::wstring secondCall;
    } cases[] = {
        {L"\"C:\\Browser\\browse.exe\" -new \"%1\"", L"\"C:\\Browser\\browse.exe\" -new  " + std::wstring(kTarget)},
        {L"C:\\Browser\\browse.exe %1", L"C:\\Browser\\browse.exe  " + std::wstring(kTarget)},
        {L"C:\\Browser\\browse.exe -new", L"C:\\Browser\\browse.exe -new " + std::wstring(kTarget)},
    };
    for (const Case& c : cases) {
        HtmlCommand html(c.command);
        ShellRecorder shell;
        ShellRecorder::Result() = SE_ERR_SHARE;
        MessageBoxRecorder boxes;
        m_left.SetVisitedState(TRUE);
        Click(m_left);
        ASSERT_EQ(shell.Calls().size(), 2u) << c.command;
        EXPECT_EQ(shell.Calls()[1].file, c.secondCall);
        EXPECT_EQ(shell.Calls()[1].verb, L"open");
        EXPECT_FALSE(m_left.IsVisited());
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_STREQ(boxes.Boxes()[0].text, L"Unable to open hyperlink:\n\nA sharing violation occurred. ");
        EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_ICONEXCLAMATION | MB_OK));
    }
}

TEST_F(LinkTest, WithoutARegisteredHtmlCommandTheShellsFirstAnswerCounts) {
    HtmlCommand html(NULL);
    ShellRecorder shell;
    ShellRecorder::Result() = 4;
    MessageBoxRecorder boxes;
    Click(m_left);
    EXPECT_EQ(shell.Calls().size(), 1u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_STREQ(boxes.Boxes()[0].text, L"Unable to open hyperlink:\n\nUnknown Error (4) occurred.");
}

TEST(LinkOpenErrorTest, MessagesOfTheShellsResults) {
    EXPECT_STREQ(CLinkStatic::OpenErrorMessage(0),
                 L"Unable to open hyperlink:\n\nThe operating system is out\nof memory or resources.");
    EXPECT_STREQ(
        CLinkStatic::OpenErrorMessage(SE_ERR_NOASSOC),
        L"Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.");
    EXPECT_STREQ(CLinkStatic::OpenErrorMessage(ERROR_BAD_FORMAT),
                 L"Unable to open hyperlink:\n\nThe .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    EXPECT_STREQ(CLinkStatic::OpenErrorMessage(33), L"Unable to open hyperlink:\n\nUnknown Error (33) occurred.");
}

TEST(LinkRegistryTest, DefaultValueOfAKeyThatFitsIsRead) {
    const WCHAR kKey[] = L"Software\\VarnoltTest\\LinkDefault";
    HKEY hKey = NULL;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &hKey, NULL), ERROR_SUCCESS);
    auto set = [&](const std::wstring& value) {
        ::RegSetValueExW(hKey, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    };
    WCHAR szValue[MAX_PATH];
    set(L"htmlfile");
    EXPECT_EQ(CLinkStatic::ReadRegDefault(HKEY_CURRENT_USER, kKey, szValue), 0);
    EXPECT_STREQ(szValue, L"htmlfile");
    set(std::wstring(200, L'x')); // more than the 260 bytes the value may take
    wcscpy(szValue, L"kept");
    EXPECT_NE(CLinkStatic::ReadRegDefault(HKEY_CURRENT_USER, kKey, szValue), 0);
    EXPECT_STREQ(szValue, L"kept");
    ::RegCloseKey(hKey);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VarnoltTest");
    EXPECT_NE(CLinkStatic::ReadRegDefault(HKEY_CURRENT_USER, kKey, szValue), 0);
}

namespace {

struct AboutSeen {
    std::wstring version, mail, home, library, mailTip, homeTip, libraryTip;
    bool okHasFocus = false, linksFitText = false;
    COLORREF mailColour = 0;
};

// What the about box shows, read inside its modal loop; clicks the mail link when asked to.
AboutSeen OpenAbout(bool bClickMail) {
    AboutSeen seen;
    CAboutDlg about(NULL);
    ModalDriver driver;
    driver.Then([&](HWND hBox) {
        WCHAR szText[MAX_PATH];
        auto text = [&](int nID) {
            ::GetDlgItemTextW(hBox, nID, szText, MAX_PATH);
            return std::wstring(szText);
        };
        seen.version = text(IDC_ABOUT_VERSION);
        seen.mail = text(IDC_ABOUT_MAIL);
        seen.home = text(IDC_ABOUT_HOME);
        seen.library = text(IDC_ABOUT_LIBRARY);
        seen.mailTip = TipText(::GetDlgItem(hBox, IDC_ABOUT_MAIL));
        seen.homeTip = TipText(::GetDlgItem(hBox, IDC_ABOUT_HOME));
        seen.libraryTip = TipText(::GetDlgItem(hBox, IDC_ABOUT_LIBRARY));
        seen.okHasFocus = ::GetFocus() == ::GetDlgItem(hBox, IDOK);
        seen.linksFitText = true;
        for (int nID : {IDC_ABOUT_MAIL, IDC_ABOUT_HOME, IDC_ABOUT_LIBRARY}) {
            HWND hLink = ::GetDlgItem(hBox, nID);
            seen.linksFitText = seen.linksFitText && RectInParent(hLink).Width() == TextExtent(hLink).cx;
        }
        seen.mailColour = PaintColour(::GetDlgItem(hBox, IDC_ABOUT_MAIL));
        if (bClickMail) {
            ::SendMessageW(hBox, WM_COMMAND, MAKEWPARAM(IDC_ABOUT_MAIL, STN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(hBox, IDC_ABOUT_MAIL)));
            EXPECT_EQ(PaintColour(::GetDlgItem(hBox, IDC_ABOUT_MAIL)), kVisitedColour);
        }
        ::PostMessageW(hBox, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(driver.Done(), 1);
    return seen;
}

} // namespace

TEST(AboutBoxTest, VersionLinksAndFocusOnEveryOpening) {
    ShellRecorder shell;
    for (bool bClick : {true, false}) {
        AboutSeen seen = OpenAbout(bClick);
        EXPECT_EQ(seen.version, L"Varnolt Version 2.01 Unicode版");
        EXPECT_EQ(seen.mail, L"varnolt@example.org");
        EXPECT_EQ(seen.home, L"Varnolt 主页");
        EXPECT_EQ(seen.library, L"libtiff");
        EXPECT_EQ(seen.mailTip, std::wstring(CAboutDlg::kMailTarget));
        EXPECT_EQ(seen.homeTip, std::wstring(CAboutDlg::kHomeTarget));
        EXPECT_EQ(seen.libraryTip, std::wstring(CAboutDlg::kLibraryTarget));
        EXPECT_TRUE(seen.okHasFocus);
        EXPECT_TRUE(seen.linksFitText);
        EXPECT_EQ(seen.mailColour, kLinkColour) << "a new box starts with unvisited links";
    }
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].file, std::wstring(L"mailto:varnolt@example.org"));
}
