// Window objects on real windows: message maps and their chaining, the handle map, subclassing,
// reflected notifications and exceptions that leave a handler.
#include "framework/Wnd.h"
#include "framework/Button.h"
#include "framework/Exception.h"
#include "framework/WaitCursor.h"
#include "framework/WinApp.h"
#include "tests/framework/ModalDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Handlers note their names here in the order they run, so a test can compare the whole sequence
// and also catch a call too many.
std::vector<std::string> g_calls;

const UINT WM_TEST_BASE = WM_APP + 1;
const UINT WM_TEST_DERIVED = WM_APP + 2;
const UINT WM_TEST_THROW = WM_APP + 3;
const int IDC_CHILD_BUTTON = 300;
const int IDC_PLAIN_BUTTON = 301;

class CBaseWnd : public CWnd {
public:
    // The result is passed on because -1 from WM_CREATE would stop the creation.
    int OnCreate(LPCREATESTRUCTW pCreate) {
        g_calls.push_back("base create");
        return CWnd::OnCreate(pCreate);
    }
    LRESULT OnTestBase(WPARAM wParam, LPARAM) {
        g_calls.push_back("base message");
        // Returning wParam + 1 shows that the parameter arrived and that the result got back to
        // the sender.
        return static_cast<LRESULT>(wParam) + 1;
    }
    // Not virtual: which copy runs is decided by the message maps. Its entry in g_calls would
    // reveal that the base map was asked first.
    LRESULT OnTestDerived(WPARAM, LPARAM) {
        g_calls.push_back("base's copy");
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// The second name is the map searched when this one has no entry for a message.
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_CREATE()
ON_MESSAGE(WM_TEST_BASE, OnTestBase)
ON_MESSAGE(WM_TEST_DERIVED, OnTestDerived)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
public:
    LRESULT OnTestDerived(WPARAM, LPARAM) {
        g_calls.push_back("derived message");
        return 7;
    }
    LRESULT OnTestThrow(WPARAM, LPARAM) {
        // Has no matching end, since the exception leaves the handler right after it. The count
        // must still be 0 once the message is done.
        BeginWaitCursor();
        AfxThrowFileException(CFileException::diskFull, -1, L"D:\\满.tif");
    }
    void OnPlainClicked() { g_calls.push_back("parent saw plain click"); }
    void OnChildClicked() { g_calls.push_back("parent saw child click"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
ON_MESSAGE(WM_TEST_DERIVED, OnTestDerived)
ON_MESSAGE(WM_TEST_THROW, OnTestThrow)
ON_BN_CLICKED(IDC_PLAIN_BUTTON, OnPlainClicked)
ON_BN_CLICKED(IDC_CHILD_BUTTON, OnChildClicked)
END_MESSAGE_MAP()

// A button that takes its own click back from the parent.
class CSelfClickButton : public CButton {
public:
    void OnClicked() { g_calls.push_back("button took its click"); }
    void PreSubclassWindow() override {
        // Notes whether the handle map already knows this object, so that an override may use the
        // object's window.
        g_calls.push_back(FromHandlePermanent(m_hWnd) == this ? "pre-subclass attached" : "pre-subclass unattached");
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfClickButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class WndTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        // Created after the clear, so g_calls holds the creation when a test starts. Tests that
        // look at later calls clear it again.
        ASSERT_TRUE(m_wnd.CreateEx(0, L"STATIC", L"测试", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 200), NULL, 0));
    }
    // Also runs after a test that has destroyed the window itself, so the call has to cope with an
    // object without one.
    void TearDown() override { m_wnd.DestroyWindow(); }
    CDerivedWnd m_wnd;
};

} // namespace

TEST_F(WndTest, CreatedWindowSeesItsCreationAndIsFoundByHandle) {
    EXPECT_EQ(std::vector<std::string>{"base create"}, g_calls);
    EXPECT_EQ(&m_wnd, CWnd::FromHandlePermanent(m_wnd.m_hWnd));
    EXPECT_EQ(&m_wnd, CWnd::FromHandle(m_wnd.m_hWnd));
}

TEST_F(WndTest, DerivedEntriesWinAndTheBaseMapAnswersTheRest) {
    g_calls.clear();
    // The derived map has no entry for this message, so the base map answers with 5 + 1.
    EXPECT_EQ(6, m_wnd.SendMessage(WM_TEST_BASE, 5));
    EXPECT_EQ(7, m_wnd.SendMessage(WM_TEST_DERIVED));
    EXPECT_EQ((std::vector<std::string>{"base message", "derived message"}), g_calls);
}

TEST_F(WndTest, DestroyingTheWindowLetsGoOfTheObject) {
    // Kept because m_hWnd is null after the window is destroyed.
    HWND hWnd = m_wnd.m_hWnd;
    m_wnd.DestroyWindow();
    EXPECT_EQ(nullptr, m_wnd.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hWnd));
}

TEST_F(WndTest, ATemporaryObjectStandsForAWindowWithoutOne) {
    // Made with the plain API, so no object is attached to it. FromHandle supplies a temporary one
    // and returns the same one when asked again, while the permanent lookup still finds nothing.
    HWND hChild = CreateWindowExW(0, L"BUTTON", L"x", WS_CHILD, 0, 0, 10, 10, m_wnd.m_hWnd, NULL, NULL, NULL);
    CWnd* pTemp = CWnd::FromHandle(hChild);
    ASSERT_NE(nullptr, pTemp);
    EXPECT_EQ(hChild, pTemp->m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hChild));
    EXPECT_EQ(pTemp, CWnd::FromHandle(hChild));
    EXPECT_EQ(nullptr, CWnd::FromHandle(NULL));
}

TEST_F(WndTest, AControlTakesBackItsReflectedNotificationOthersReachTheParent) {
    // For a child window the menu argument carries the control id, which SubclassDlgItem and the
    // parent's map go by.
    HWND hChild = CreateWindowExW(0, L"BUTTON", L"child", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, m_wnd.m_hWnd,
                                  reinterpret_cast<HMENU>(IDC_CHILD_BUTTON), NULL, NULL);
    HWND hPlain = CreateWindowExW(0, L"BUTTON", L"plain", WS_CHILD | WS_VISIBLE, 60, 0, 50, 20, m_wnd.m_hWnd,
                                  reinterpret_cast<HMENU>(IDC_PLAIN_BUTTON), NULL, NULL);
    CSelfClickButton button;
    g_calls.clear();
    ASSERT_TRUE(button.SubclassDlgItem(IDC_CHILD_BUTTON, &m_wnd));
    EXPECT_EQ(std::vector<std::string>{"pre-subclass attached"}, g_calls);
    g_calls.clear();
    // BM_CLICK makes the button send its notification to the parent. The parent has an entry for
    // both ids, but the first click is offered to the button's object before that entry and ends
    // there.
    SendMessageW(hChild, BM_CLICK, 0, 0);
    SendMessageW(hPlain, BM_CLICK, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"button took its click", "parent saw plain click"}), g_calls);

    // Without its object the child's click goes to the parent's map again.
    EXPECT_EQ(hChild, button.UnsubclassWindow());
    g_calls.clear();
    SendMessageW(hChild, BM_CLICK, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"parent saw child click"}, g_calls);
}

TEST_F(WndTest, AnExceptionLeavingAHandlerIsShownDeletedAndTheProgramGoesOn) {
    // Catches the box that the framework opens for the exception, which would otherwise wait for a
    // user.
    MessageBoxRecorder boxes;
    // The exception must not travel through the window procedure to the sender; the message simply
    // answers 0.
    EXPECT_EQ(0, m_wnd.SendMessage(WM_TEST_THROW));
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(0, boxes.Boxes()[0].text.Find(L"D:\\满.tif\n"));
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONSTOP), boxes.Boxes()[0].type);
    EXPECT_EQ(0, AfxGetWaitCursorCount()) << "the handler's wait cursor ends with it";
    // The window still handles messages after the failed one.
    EXPECT_EQ(7, m_wnd.SendMessage(WM_TEST_DERIVED));
}

TEST(WaitCursorTest, NestedWaitsEndWithTheLast) {
    {
        CWaitCursor outer;
        {
            CWaitCursor inner;
            EXPECT_EQ(2, AfxGetWaitCursorCount());
        }
        EXPECT_EQ(1, AfxGetWaitCursorCount());
    }
    EXPECT_EQ(0, AfxGetWaitCursorCount());
    AfxEndWaitCursor(); // one too many is ignored
    EXPECT_EQ(0, AfxGetWaitCursorCount());
}

TEST(WinAppTest, TheApplicationsMainWindowOwnsMessageBoxesAndDialogs) {
    // Holds only while no application object is left over from another test.
    EXPECT_EQ(nullptr, AfxGetApp());
    EXPECT_EQ(NULL, AfxGetMainWindow());
    {
        CWinApp app;
        EXPECT_EQ(&app, AfxGetApp());
        EXPECT_STREQ(L"framework_tests", app.m_pszAppName);
        CString help = app.m_pszHelpFilePath;
        // The searched name has 20 characters with its backslash. At the very end of the path Find
        // gives length - 20, and adding 1 makes length - 19.
        EXPECT_EQ(help.GetLength() - 19, help.Find(L"\\framework_tests.HLP") + 1);
        EXPECT_FALSE(app.HasHelpCommand());

        CWnd main;
        ASSERT_TRUE(main.CreateEx(0, L"STATIC", L"主窗口", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100), NULL, 0));
        app.m_pMainWnd = &main;
        EXPECT_EQ(main.m_hWnd, AfxGetMainWindow());
        EXPECT_EQ(&main, CWnd::GetSafeOwner(NULL));

        // The hook must be a plain function, so it cannot capture a local variable. A local class
        // may not have static data members either, hence the static inside Owner().
        struct Capture {
            static int Box(HWND hWnd, LPCWSTR, LPCWSTR, UINT) {
                *Owner() = hWnd;
                return IDOK;
            }
            static HWND* Owner() {
                static HWND s_hOwner;
                return &s_hOwner;
            }
        };
        AfxMessageBoxHook pfnPrevious = AfxSetMessageBoxHook(&Capture::Box);
        // No owner is given here, so the window that reaches the hook is the one the framework
        // chose.
        AfxMessageBox(L"x");
        AfxSetMessageBoxHook(pfnPrevious);
        EXPECT_EQ(main.m_hWnd, *Capture::Owner());

        // Cleared before the window goes, as app outlives main in this block and would keep a
        // pointer to it.
        app.m_pMainWnd = NULL;
        main.DestroyWindow();
    }
    // The application's destructor takes it off the global pointer again.
    EXPECT_EQ(nullptr, AfxGetApp());
}
