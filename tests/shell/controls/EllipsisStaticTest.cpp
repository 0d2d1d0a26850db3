// The progress label on a real dialog: it paints at once when its text is set, while the thread
// is busy, in the page's font, with the path shortened in the middle.
#include "shell/controls/EllipsisStatic.h"
#include "framework/Dialog.h"
#include "tests/shell/ShellWindowTestIds.h"
#include "tests/shell/ShellWindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using shelltest::AsPixel;
using shelltest::ReadPixels;
using shelltest::WindowPixels;

namespace {

// Counts the paints it gets.
class CCountingLabel : public CEllipsisStatic {
public:
    CCountingLabel() : CEllipsisStatic(DT_VCENTER | DT_NOPREFIX, FALSE) {}
    int m_nPaints = 0;
    void OnPaint() {
        ++m_nPaints;
        CEllipsisStatic::OnPaint();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingLabel, CEllipsisStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

// The pixels of a text drawn as a fresh paint context draws it, into a rectangle of the label's
// size on the button face, in the given font.
std::vector<DWORD> ReferencePixels(HWND hLabel, HFONT hFont, LPCWSTR lpszText, UINT nFormat) {
    RECT rc;
    GetClientRect(hLabel, &rc);
    HDC hScreen = GetDC(hLabel);
    HDC hMemory = CreateCompatibleDC(hScreen);
    HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, rc.right, rc.bottom);
    HGDIOBJ hOldBitmap = SelectObject(hMemory, hBitmap);
    HBRUSH hFace = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(hMemory, &rc, hFace);
    DeleteObject(hFace);
    HGDIOBJ hOldFont = SelectObject(hMemory, hFont);
    std::wstring text = lpszText;
    DrawTextExW(hMemory, &text[0], static_cast<int>(text.size()), &rc, nFormat, NULL);
    SelectObject(hMemory, hOldFont);
    std::vector<DWORD> pixels = ReadPixels(hMemory, rc.right, rc.bottom);
    SelectObject(hMemory, hOldBitmap);
    DeleteObject(hBitmap);
    DeleteDC(hMemory);
    ReleaseDC(hLabel, hScreen);
    return pixels;
}

// What DrawTextEx shows of the text in the label's width.
std::wstring ShortenedText(HWND hLabel, HFONT hFont, LPCWSTR lpszText, UINT nFormat) {
    RECT rc;
    GetClientRect(hLabel, &rc);
    HDC hDC = GetDC(hLabel);
    HGDIOBJ hOldFont = SelectObject(hDC, hFont);
    std::wstring text = lpszText;
    text.resize(text.size() + 8);
    DrawTextExW(hDC, &text[0], -1, &rc, nFormat | DT_MODIFYSTRING | DT_CALCRECT, NULL);
    SelectObject(hDC, hOldFont);
    ReleaseDC(hLabel, hDC);
    return text.c_str();
}

class EllipsisStaticTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dialog.Create(IDD_SHELLTEST_EDITS));
        m_dialog.ShowWindow(SW_SHOW);
        ASSERT_TRUE(m_label.SubclassDlgItem(IDC_SHELLTEST_PROGRESS, &m_dialog));
        m_label.m_bPathEllipsis = TRUE;
        m_hFont = reinterpret_cast<HFONT>(m_dialog.SendMessage(WM_GETFONT));
        m_dialog.UpdateWindow();
    }
    void TearDown() override { m_dialog.DestroyWindow(); }

    // Sets the text the way the pages do, then looks at once, before any message is handled.
    std::vector<DWORD> SetTextAndLook(LPCWSTR lpszText) {
        m_dialog.SetDlgItemText(IDC_SHELLTEST_PROGRESS, lpszText);
        return WindowPixels(m_label.m_hWnd);
    }

    CDialog m_dialog{IDD_SHELLTEST_EDITS};
    CCountingLabel m_label;
    HFONT m_hFont = NULL;
};

const wchar_t kLongPath[] =
    L"D:\\扫描的书\\第一卷\\上册\\很长很长的文件夹名字\\再来一层\\又一层文件夹\\还有一层文件夹\\第0001页.tif";

} // namespace

TEST_F(EllipsisStaticTest, SettingTheTextPaintsAtOnceWithoutAMessageLoop) {
    int nPaintsBefore = m_label.m_nPaints;
    std::vector<DWORD> pixels = SetTextAndLook(L"创建文件列表...");
    EXPECT_EQ(nPaintsBefore + 1, m_label.m_nPaints);
    RECT rcUpdate;
    EXPECT_FALSE(GetUpdateRect(m_label.m_hWnd, &rcUpdate, FALSE)) << "nothing is left for a later paint";
    EXPECT_EQ(ReferencePixels(m_label.m_hWnd, m_hFont, L"创建文件列表...", m_label.DrawFlags()), pixels);

    // An empty text clears the label to the button face at once.
    pixels = SetTextAndLook(L"");
    DWORD face = AsPixel(GetSysColor(COLOR_BTNFACE));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [face](DWORD p) { return (p & 0xFFFFFF) == face; }));
}

TEST_F(EllipsisStaticTest, ALongPathLosesItsMiddleAndKeepsItsFileName) {
    std::vector<DWORD> pixels = SetTextAndLook(kLongPath);
    EXPECT_EQ(static_cast<UINT>(DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS), m_label.DrawFlags());
    EXPECT_EQ(ReferencePixels(m_label.m_hWnd, m_hFont, kLongPath, m_label.DrawFlags()), pixels);
    EXPECT_NE(ReferencePixels(m_label.m_hWnd, m_hFont, kLongPath, DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS), pixels);

    std::wstring shown = ShortenedText(m_label.m_hWnd, m_hFont, kLongPath, m_label.DrawFlags());
    EXPECT_EQ(0u, shown.find(L"D:\\")) << shown.c_str();
    EXPECT_NE(std::wstring::npos, shown.find(L"..."));
    EXPECT_EQ(shown.size() - wcslen(L"\\第0001页.tif"), shown.rfind(L"\\第0001页.tif"));
}

TEST_F(EllipsisStaticTest, WithoutPathEllipsisAWideTextEndsInAnEllipsis) {
    m_label.m_bPathEllipsis = FALSE;
    std::vector<DWORD> pixels = SetTextAndLook(kLongPath);
    EXPECT_EQ(ReferencePixels(m_label.m_hWnd, m_hFont, kLongPath, DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS), pixels);
}

TEST_F(EllipsisStaticTest, AnAmpersandIsDrawnAsItself) {
    std::vector<DWORD> pixels = SetTextAndLook(L"A&B");
    EXPECT_EQ(ReferencePixels(m_label.m_hWnd, m_hFont, L"A&B", DT_NOPREFIX), pixels);
    EXPECT_NE(ReferencePixels(m_label.m_hWnd, m_hFont, L"A&B", 0), pixels);
}
