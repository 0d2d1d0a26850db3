// The tab control with disabled tabs, taken over from a real property sheet of three pages and
// driven with the messages a user's keys and clicks produce.
#include "shell/controls/DisablingTabCtrl.h"

#include "framework/PropertySheet.h"
#include "tests/shell/ShellTestIds.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class CTabPage : public CPropertyPage {
public:
    explicit CTabPage(LPCWSTR lpszTitle) : CPropertyPage(IDD_TEST_TAB_PAGE) {
        // Without this flag the sheet takes the title from the dialog template and ignores
        // pszTitle. Only the pointer is stored, so the text has to outlive the page; the sheet
        // below passes literals.
        m_psp.dwFlags |= PSP_USETITLE;
        m_psp.pszTitle = lpszTitle;
    }
    // Set by a test to play a page that will not let the user go, as one with invalid input would.
    BOOL m_bRefuseLeave = FALSE;
    int m_nAskedToLeave = 0;
    BOOL OnKillActive() override {
        // Counted before the answer, so refused requests count too.
        ++m_nAskedToLeave;
        return m_bRefuseLeave ? FALSE : CPropertyPage::OnKillActive();
    }
};

class CTabSheet : public CPropertySheet {
public:
    CTabSheet() : CPropertySheet(L"标签") {
        // The order of adding gives the tab indexes 0, 1 and 2 that the tests use.
        for (CTabPage* pPage : {&m_one, &m_two, &m_three})
            AddPage(pPage);
    }
    BOOL OnInitDialog() override {
        BOOL bResult = CPropertySheet::OnInitDialog();
        // Comes after the base class's OnInitDialog, as the sheet's tab control has to exist
        // before it can be taken over.
        m_tab.AttachToSheet(this);
        return bResult;
    }
    CTabPage m_one{L"一"}, m_two{L"二"}, m_three{L"三"};
    CDisablingTabCtrl m_tab;
};

// Runs what the framework's modal loop would run for the messages queued so far.
void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        // The framework gets each message first, and one it handles is not dispatched a second
        // time.
        if (!AfxPreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

class TabTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sheet.Create());
        ASSERT_NE(m_sheet.m_tab.m_hWnd, nullptr);
        Pump();
    }
    void TearDown() override {
        // The sheet is modeless, so the test has to destroy it; pumping afterwards clears messages
        // that would otherwise stay queued for the next test.
        m_sheet.DestroyWindow();
        Pump();
    }

    CDisablingTabCtrl& Tab() { return m_sheet.m_tab; }

    void Key(UINT nKey) {
        // Posted and not sent, so the key passes through AfxPreTranslateMessage like one from the
        // keyboard. The 1 is the repeat count.
        Tab().PostMessage(WM_KEYDOWN, nKey, 1);
        Pump();
    }
    // A key pressed in the active page while Ctrl (and Shift) are held.
    void ControlKey(UINT nKey, bool bShift) {
        CPropertyPage* pPage = m_sheet.GetActivePage();
        ASSERT_NE(pPage, nullptr);
        // A posted WM_KEYDOWN does not change the state GetKeyState reports, so the held keys are
        // entered in the thread's key table by hand; the high bit, 0x80, means down.
        BYTE state[256] = {};
        ::GetKeyboardState(state);
        state[VK_CONTROL] = 0x80;
        state[VK_SHIFT] = bShift ? 0x80 : 0;
        ::SetKeyboardState(state);
        HWND hEdit = ::GetDlgItem(pPage->m_hWnd, IDC_TEST_PAGE_EDIT);
        ::SetFocus(hEdit);
        ::PostMessageW(hEdit, WM_KEYDOWN, nKey, 1);
        Pump();
        // Released only after pumping, because the handlers read the key state while they run.
        state[VK_CONTROL] = state[VK_SHIFT] = 0;
        ::SetKeyboardState(state);
    }
    // The pointer at a point of the tab control, as the position of the message being handled.
    void PointerAt(CPoint point) {
        CPoint screen = point;
        Tab().ClientToScreen(&screen);
        ::SetCursorPos(screen.x, screen.y);
        // Moving the pointer does not change what GetMessagePos returns; that is the position of
        // the last message taken from the queue. This empty message, queued after the move, brings
        // it up to date.
        Tab().PostMessage(WM_NULL);
        Pump();
    }
    // A left click at a point of the tab control, with the pointer there.
    void Click(CPoint point) {
        PointerAt(point);
        Tab().PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
        Tab().PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
        Pump();
    }
    // In the control's client coordinates: a tab from 2 to 50 across and 2 to 22 down gives (26,
    // 12).
    CPoint TabCentre(int nTab) {
        CRect rect;
        Tab().GetItemRect(nTab, &rect);
        return CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }
    // The selected tab, and whether the sheet shows that tab's page.
    int Selected() {
        int nTab = Tab().GetCurSel();
        // Checked at every call, so a selection that moved without its page fails wherever a test
        // asks for it.
        EXPECT_EQ(m_sheet.GetActiveIndex(), nTab) << "the sheet shows another page than its tab";
        return nTab;
    }
    void Select(int nTab) {
        m_sheet.SetActivePage(nTab);
        Pump();
        ASSERT_EQ(Selected(), nTab);
    }

    CTabSheet m_sheet;
};

} // namespace

TEST_F(TabTest, AttachedToTheSheetsTabsAndOwnerDrawn) {
    // The same window as the sheet's own tab control, not a second one laid over it.
    EXPECT_EQ(Tab().m_hWnd, reinterpret_cast<HWND>(m_sheet.SendMessage(PSM_GETTABCONTROL)));
    EXPECT_TRUE(Tab().GetStyle() & TCS_OWNERDRAWFIXED);
    EXPECT_EQ(Tab().GetItemCount(), 3);
}

TEST_F(TabTest, ArrowKeysWrapAroundAfterAskingThePage) {
    // Left from tab 0 wraps round to tab 2. The page being left is asked once, not once for every
    // tab passed.
    Key(VK_LEFT);
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(m_sheet.m_one.m_nAskedToLeave, 1);
    Key(VK_RIGHT);
    EXPECT_EQ(Selected(), 0);
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 1);
    Key(VK_UP);
    EXPECT_EQ(Selected(), 0);

    // A refusal has to hold in both directions, for the plain step as well as for the wrap.
    m_sheet.m_one.m_bRefuseLeave = TRUE;
    Key(VK_RIGHT);
    EXPECT_EQ(Selected(), 0);
    Key(VK_LEFT);
    EXPECT_EQ(Selected(), 0);
}

TEST_F(TabTest, ArrowKeysPassOverADisabledTabInTheirDirection) {
    ASSERT_TRUE(Tab().SetTabUsable(1, FALSE));
    // With tab 1 disabled, Right goes from 0 to 2 and Left from 2 back to 0; Left once more wraps
    // to 2 without stopping at 1.
    Key(VK_RIGHT);
    EXPECT_EQ(Selected(), 2);
    Key(VK_LEFT);
    EXPECT_EQ(Selected(), 0);
    Key(VK_LEFT);
    EXPECT_EQ(Selected(), 2);
}

TEST_F(TabTest, ControlTabPassesOverADisabledTab) {
    ASSERT_TRUE(Tab().SetTabUsable(1, FALSE));
    // The second argument is Shift, which turns the direction round. With only tabs 0 and 2
    // usable, each press moves to the other one.
    ControlKey(VK_TAB, false);
    EXPECT_EQ(Selected(), 2);
    ControlKey(VK_TAB, false);
    EXPECT_EQ(Selected(), 0);
    ControlKey(VK_TAB, true);
    EXPECT_EQ(Selected(), 2);
    ControlKey(VK_TAB, true);
    EXPECT_EQ(Selected(), 0);
}

// The platform changes the tab on its own for a click and for the keys it handles itself (Home and
// End on some systems); it asks first with TCN_SELCHANGING, answered from the tab under the pointer.
TEST_F(TabTest, ChangesThePlatformMakesOnItsOwnNeedAUsableTabUnderThePointer) {
    ASSERT_TRUE(Tab().SetTabUsable(1, FALSE));
    CRect last;
    Tab().GetItemRect(2, &last);
    // A point 20 pixels right of the last tab, level with the tabs but on none of them.
    const CPoint beside(last.right + 20, (last.top + last.bottom) / 2);
    struct Case {
        CPoint pointer;
        BOOL refuseLeave;
        bool allowed;
    } cases[] = {
        {TabCentre(2), FALSE, true},
        {TabCentre(0), FALSE, true}, // the selected tab
        {TabCentre(1), FALSE, false},
        {beside, FALSE, false},
        {TabCentre(2), TRUE, false},
    };
    for (const Case& c : cases) {
        m_sheet.m_one.m_bRefuseLeave = c.refuseLeave;
        PointerAt(c.pointer);
        // Built by hand and sent to the sheet, as the control notifies its parent. A nonzero
        // answer to TCN_SELCHANGING forbids the change.
        NMHDR nmhdr = {Tab().m_hWnd, static_cast<UINT_PTR>(Tab().GetDlgCtrlID()), static_cast<UINT>(TCN_SELCHANGING)};
        LRESULT refused = m_sheet.SendMessage(WM_NOTIFY, nmhdr.idFrom, reinterpret_cast<LPARAM>(&nmhdr));
        EXPECT_EQ(c.allowed, refused == FALSE) << c.pointer.x << "," << c.pointer.y << " " << c.refuseLeave;
    }
    EXPECT_EQ(Selected(), 0) << "asking changes nothing";
}

TEST_F(TabTest, ClickSelectsOnlyAUsableTab) {
    ASSERT_TRUE(Tab().SetTabUsable(1, FALSE));
    Click(TabCentre(1));
    EXPECT_EQ(Selected(), 0);
    Click(TabCentre(2));
    EXPECT_EQ(Selected(), 2);

    CRect last;
    Tab().GetItemRect(2, &last);
    Click(CPoint(last.right + 20, (last.top + last.bottom) / 2)); // beside the tabs
    EXPECT_EQ(Selected(), 2);

    // Tab 0 is usable, yet the page being left still has the last word.
    m_sheet.m_three.m_bRefuseLeave = TRUE;
    Click(TabCentre(0));
    EXPECT_EQ(Selected(), 2);
}

TEST_F(TabTest, DisablingAndEnablingTabs) {
    int nPos = -1;
    // TRUE means that the tab is in the state asked for, even when nothing had to change.
    EXPECT_TRUE(Tab().SetTabUsable(2, TRUE)) << "already usable";
    EXPECT_FALSE(Tab().SetTabUsable(3, TRUE)) << "no such tab";
    EXPECT_FALSE(Tab().SetTabUsable(-1, FALSE));

    // The selected tab first hands the selection on to the next usable one.
    ASSERT_TRUE(Tab().SetTabUsable(0, FALSE));
    EXPECT_EQ(Selected(), 1);
    ASSERT_TRUE(Tab().SetTabUsable(2, FALSE));
    EXPECT_FALSE(Tab().IsTabUsable(2, &nPos));
    EXPECT_EQ(nPos, 1);
    // Refused, since there would be no usable tab left to take over the selection.
    EXPECT_FALSE(Tab().SetTabUsable(1, FALSE)) << "the last usable tab";
    EXPECT_TRUE(Tab().IsTabUsable(1));
    EXPECT_EQ(Selected(), 1);

    // With only tab 1 usable the search ends there from either side. TRUE searches forwards and
    // FALSE backwards.
    EXPECT_EQ(Tab().FindEnabledTab(2, TRUE), 1);
    EXPECT_EQ(Tab().FindEnabledTab(0, FALSE), 1);
    ASSERT_TRUE(Tab().SetTabUsable(0, TRUE));
    EXPECT_TRUE(Tab().IsTabUsable(0));
    // Now tabs 0 and 1 are usable: forwards from 2 the search wraps to 0, backwards it meets 1
    // first.
    EXPECT_EQ(Tab().FindEnabledTab(2, TRUE), 0);
    EXPECT_EQ(Tab().FindEnabledTab(2, FALSE), 1);
}

TEST_F(TabTest, RequestsBeyondTheLastTabWrapAround) {
    Select(2);
    // With three tabs, index 3 is one past the end. From the last tab it means a step forwards to
    // tab 0; from tab 0, below, the same 3 means the wrap backwards to tab 2. The 0 returned says
    // that the request was taken; it is not the previous selection, which was tab 2 here.
    EXPECT_EQ(Tab().SendMessage(TCM_SETCURSEL, 3), 0);
    Pump();
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Tab().SendMessage(TCM_SETCURSEL, 3), 0);
    Pump();
    EXPECT_EQ(Selected(), 2);
    // From tab 2 to tab 5 is neither a step nor a wrap: refused.
    EXPECT_EQ(Tab().SendMessage(TCM_SETCURSEL, 5), -1);
    EXPECT_EQ(Tab().GetCurSel(), 2);
}

namespace {

// Has the sheet draw one tab into a bitmap in memory and collects the colours found there, so
// nothing covering the window on the screen can affect the result.
std::set<COLORREF> TabColours(CDisablingTabCtrl& tab, int nTab, BOOL bSelected) {
    CRect rect;
    tab.GetItemRect(nTab, &rect);
    // The bitmap is only as large as the tab, so the rectangle moves to its origin.
    rect.OffsetRect(-rect.left, -rect.top);
    HDC hScreen = ::GetDC(NULL);
    HDC hDC = ::CreateCompatibleDC(hScreen);
    // Made to match the screen's device context; a fresh memory context holds a one-pixel
    // monochrome bitmap, and matching that would lose the colours.
    HBITMAP hBitmap = ::CreateCompatibleBitmap(hScreen, rect.Width(), rect.Height());
    ::ReleaseDC(NULL, hScreen);
    // Kept to be selected back at the end, because a GDI object should not be deleted while a
    // device context still holds it. The font is treated the same way.
    HGDIOBJ hOldBitmap = ::SelectObject(hDC, hBitmap);
    // Without antialiasing every pixel of the text is in one of the drawing's colours.
    LOGFONTW lf = {};
    ::GetObjectW(tab.GetFont(), sizeof(lf), &lf);
    lf.lfQuality = NONANTIALIASED_QUALITY;
    HFONT hFont = ::CreateFontIndirectW(&lf);
    HGDIOBJ hOldFont = ::SelectObject(hDC, hFont);
    // Filled in as the control would for an owner-drawn tab, but with the memory context as its
    // target; it goes to the parent, which receives WM_DRAWITEM.
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_TAB;
    draw.CtlID = static_cast<UINT>(tab.GetDlgCtrlID());
    draw.itemID = static_cast<UINT>(nTab);
    draw.itemState = bSelected ? ODS_SELECTED : 0;
    draw.hwndItem = tab.m_hWnd;
    draw.hDC = hDC;
    draw.rcItem = rect;
    ::SendMessageW(::GetParent(tab.m_hWnd), WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
    std::set<COLORREF> colours;
    for (int y = 0; y < rect.Height(); ++y)
        for (int x = 0; x < rect.Width(); ++x)
            colours.insert(::GetPixel(hDC, x, y));
    ::SelectObject(hDC, hOldFont);
    ::DeleteObject(hFont);
    ::SelectObject(hDC, hOldBitmap);
    ::DeleteObject(hBitmap);
    ::DeleteDC(hDC);
    return colours;
}

} // namespace

TEST_F(TabTest, DisabledTabIsDrawnEmbossedInGrey) {
    ASSERT_TRUE(Tab().SetTabUsable(1, FALSE));
    // The checks count on a colour scheme in which normal text and grey text differ.
    COLORREF face = ::GetSysColor(COLOR_BTNFACE), text = ::GetSysColor(COLOR_BTNTEXT);
    COLORREF grey = ::GetSysColor(COLOR_GRAYTEXT), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);

    std::set<COLORREF> usable = TabColours(Tab(), 0, TRUE);
    EXPECT_TRUE(usable.count(face));
    EXPECT_TRUE(usable.count(text));
    EXPECT_FALSE(usable.count(grey));

    std::set<COLORREF> disabled = TabColours(Tab(), 1, FALSE);
    EXPECT_TRUE(disabled.count(face));
    EXPECT_TRUE(disabled.count(grey));
    // The embossed look comes from text in the highlight colour together with text in grey, so
    // both have to appear and the normal text colour must not.
    EXPECT_TRUE(disabled.count(light));
    EXPECT_FALSE(disabled.count(text));
}
