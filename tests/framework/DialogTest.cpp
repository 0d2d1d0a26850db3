// Dialogs from templates, driven from inside their modal loop: data exchange in both directions,
// the integer refusal that stops the exchange at its field, combo lists from the template's data,
// modeless dialogs.
#include "framework/Dialog.h"
#include "framework/ComboBox.h"
#include "framework/DataExchange.h"
#include "framework/Edit.h"
#include "framework/WinApp.h"
#include "tests/framework/ModalDriver.h"
#include "tests/framework/WindowProbes.h"
#include "tests/framework/WindowTestIds.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Gives an empty string when the control has no text or does not exist, and cuts the text at 255
// characters.
CString ItemText(HWND hDialog, int nID) {
    WCHAR szText[256] = L"";
    GetDlgItemTextW(hDialog, nID, szText, 256);
    return szText;
}

// The message is sent, not posted, so the button's command has been handled by the time this
// returns and the next statement can check its effect.
void Click(HWND hDialog, int nID) {
    SendMessageW(GetDlgItem(hDialog, nID), BM_CLICK, 0, 0);
}

// Each member starts with a value that differs from what the tests later enter, so it shows
// whether an exchange reached it.
class CTestDialog : public CDialog {
public:
    CTestDialog() : CDialog(IDD_TEST_DIALOG) {}

    CString m_strName = L"初始";
    int m_nNumber = 12;
    BOOL m_bCheck = TRUE;
    int m_nChoice = 1;
    CEdit m_editName;
    // Stays at -1 if OnInitDialog never ran, which differs from an empty combo's 0.
    int m_nInitCombo = -1;

    BOOL OnInitDialog() override {
        // The base call has to come first: the combo is counted afterwards to show what it holds
        // once the base class has done its part.
        CDialog::OnInitDialog();
        m_nInitCombo = static_cast<int>(SendDlgItemMessage(IDC_TEST_COMBO, CB_GETCOUNT));
        return TRUE;
    }
    // One function serves both directions, and its order matters: the refusal test needs the
    // number after the name and before the check box to tell fields already taken from those not
    // reached.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_TEST_NAME, m_editName);
        DDX_Text(pDX, IDC_TEST_NAME, m_strName);
        DDX_Text(pDX, IDC_TEST_NUMBER, m_nNumber);
        DDX_Check(pDX, IDC_TEST_CHECK, m_bCheck);
        DDX_CBIndex(pDX, IDC_TEST_COMBO, m_nChoice);
    }
};

} // namespace

TEST(DialogTest, MembersGoInAtStartAndComeBackOnOk) {
    CTestDialog dialog;
    CString shownName, shownNumber, shownChoice;
    int nChecked = -1;
    ModalDriver driver;
    // DoModal does not return until the dialog ends, so the step is queued beforehand and runs
    // inside the modal loop. It stores what it sees in locals for checking afterwards.
    driver.Then([&](HWND hDialog) {
        shownName = ItemText(hDialog, IDC_TEST_NAME);
        shownNumber = ItemText(hDialog, IDC_TEST_NUMBER);
        nChecked = static_cast<int>(IsDlgButtonChecked(hDialog, IDC_TEST_CHECK));
        shownChoice = ItemText(hDialog, IDC_TEST_COMBO);
        SetDlgItemTextW(hDialog, IDC_TEST_NAME, L"新名字");
        // The spaces around the number are deliberate; the exchange has to accept them.
        SetDlgItemTextW(hDialog, IDC_TEST_NUMBER, L" -42 ");
        Click(hDialog, IDC_TEST_CHECK);
        // Selecting by message sends the parent no selection notice, so the index can reach the
        // member only through the exchange on OK.
        SendDlgItemMessageW(hDialog, IDC_TEST_COMBO, CB_SETCURSEL, 2, 0);
        Click(hDialog, IDOK);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    // Shows that the step really ran; otherwise the locals would hold only their starting values.
    EXPECT_EQ(1, driver.Done());
    EXPECT_STREQ(L"初始", shownName);
    EXPECT_STREQ(L"12", shownNumber);
    EXPECT_EQ(BST_CHECKED, nChecked);
    EXPECT_STREQ(L"按字母顺序", shownChoice);
    EXPECT_EQ(3, dialog.m_nInitCombo) << "the combo is filled from the template's data";
    EXPECT_STREQ(L"新名字", dialog.m_strName);
    EXPECT_EQ(-42, dialog.m_nNumber);
    EXPECT_FALSE(dialog.m_bCheck);
    EXPECT_EQ(2, dialog.m_nChoice);
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_EQ(nullptr, dialog.m_editName.m_hWnd) << "the bound control lets go with its window";
}

TEST(DialogTest, ARefusedIntegerStopsTheExchangeAtItsFieldAndKeepsTheDialogOpen) {
    CTestDialog dialog;
    MessageBoxRecorder boxes;
    BOOL bOpenAfterRefusal = FALSE;
    int nFocusAfterRefusal = 0;
    ModalDriver driver;
    driver.Then([&](HWND hDialog) {
        SetDlgItemTextW(hDialog, IDC_TEST_NAME, L"改了");
        SetDlgItemTextW(hDialog, IDC_TEST_NUMBER, L"12a");
        // Clears the box, so that m_bCheck still being TRUE at the end shows that the exchange
        // never got this far.
        Click(hDialog, IDC_TEST_CHECK);
        Click(hDialog, IDOK);
        // Taken right after the failed OK and before the cancel below, while the dialog is still
        // in the state the refusal left.
        bOpenAfterRefusal = IsWindowVisible(hDialog);
        nFocusAfterRefusal = GetDlgCtrlID(GetFocus());
        // Cancelling ends the dialog without another exchange, so the members keep what the failed
        // OK left in them.
        Click(hDialog, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_STREQ(L"请键入一个整数。", boxes.Boxes()[0].text);
    EXPECT_STREQ(L"framework_tests", boxes.Boxes()[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION), boxes.Boxes()[0].type);
    EXPECT_TRUE(bOpenAfterRefusal);
    EXPECT_EQ(IDC_TEST_NUMBER, nFocusAfterRefusal) << "the refused field takes the focus";
    EXPECT_STREQ(L"改了", dialog.m_strName) << "fields before the refused one are taken";
    EXPECT_EQ(12, dialog.m_nNumber);
    EXPECT_TRUE(dialog.m_bCheck) << "fields after the refused one keep their values";
}

// Blanks around the number and a leading sign are accepted; blanks inside it, a sign alone,
// hexadecimal, full-width digits and values beyond 32 bits are not. The lowest value is written as
// a subtraction because 2147483648 does not fit an int before the minus is applied.
TEST(DialogTest, IntegerTextsAreWholeNumbersThatFit) {
    struct {
        LPCWSTR text;
        bool ok;
        int value;
    } cases[] = {
        {L"0", true, 0},
        {L"+17", true, 17},
        {L"\t 5 ", true, 5},
        {L"2147483647", true, 2147483647},
        {L"-2147483648", true, -2147483647 - 1},
        {L"2147483648", false, 0},
        {L"", false, 0},
        {L"  ", false, 0},
        {L"1 2", false, 0},
        {L"0x10", false, 0},
        {L"-", false, 0},
        {L"１２", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects -99, so a success that stores nothing fails the comparison. For refused
        // texts the stored value is left unchecked.
        int value = -99;
        EXPECT_EQ(c.ok, AfxParseInt(c.text, &value) != FALSE) << static_cast<LPCWSTR>(CString(c.text));
        if (c.ok) {
            EXPECT_EQ(c.value, value);
        }
    }
}

TEST(DialogTest, EndDialogInsideInitEndsBeforeTheLoop) {
    class CQuickDialog : public CDialog {
    public:
        CQuickDialog() : CDialog(IDD_TEST_DIALOG) {}
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            // No driver closes this dialog, so DoModal returns only if it honours a result set
            // before its loop starts.
            EndDialog(77);
            return TRUE;
        }
    } dialog;
    EXPECT_EQ(77, dialog.DoModal());
}

TEST(DialogTest, AMissingTemplateGivesMinusOne) {
    CDialog dialog(1999);
    // No template has this number. The -1 lets callers tell a dialog that never appeared from one
    // that was cancelled.
    EXPECT_EQ(-1, dialog.DoModal());
}

TEST(DialogTest, AModelessDialogEndsByBeingDestroyed) {
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
    // Kept apart because m_hWnd is cleared on destruction, while IsWindow still needs the old
    // handle.
    HWND hDialog = dialog.m_hWnd;
    WCHAR szCaption[64];
    GetWindowTextW(hDialog, szCaption, 64);
    EXPECT_STREQ(L"测试对话框", szCaption);
    EXPECT_STREQ(L"初始", ItemText(hDialog, IDC_TEST_NAME));
    // There is no modal loop to leave here, so Cancel has to destroy the window itself.
    Click(hDialog, IDCANCEL);
    EXPECT_FALSE(IsWindow(hDialog));
    EXPECT_EQ(nullptr, dialog.m_hWnd);
}

TEST(DialogTest, DialogsKeepTheirTemplatesFont) {
    CTestDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG));
    CWnd* pName = dialog.GetDlgItem(IDC_TEST_NAME);
    ASSERT_NE(pName, nullptr);
    LOGFONTW lf = ControlFont(pName->m_hWnd);
    EXPECT_STREQ(L"宋体", lf.lfFaceName);
    EXPECT_EQ(PixelHeight(9), lf.lfHeight);
    dialog.DestroyWindow();
}

TEST(DialogTest, AModalDialogWithoutParentIsOwnedByTheMainWindowAndDisablesIt) {
    CWinApp app;
    CWnd main;
    ASSERT_TRUE(
        main.CreateEx(0, L"STATIC", L"主窗口", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 200, 200), NULL, 0));
    // The dialog below is given no parent, so this pointer is its only link to the owner.
    app.m_pMainWnd = &main;
    HWND hOwner = NULL;
    BOOL bOwnerEnabled = TRUE;
    ModalDriver driver;
    driver.Then([&](HWND hDialog) {
        // Owner and enabled state are read inside the loop, since the main window is disabled only
        // while the dialog runs.
        hOwner = GetWindow(hDialog, GW_OWNER);
        bOwnerEnabled = IsWindowEnabled(main.m_hWnd);
        Click(hDialog, IDCANCEL);
    });
    CTestDialog dialog;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(main.m_hWnd, hOwner);
    EXPECT_FALSE(bOwnerEnabled);
    EXPECT_TRUE(IsWindowEnabled(main.m_hWnd));
    // Cleared while the window still exists, so the application object is not left pointing at a
    // destroyed one.
    app.m_pMainWnd = NULL;
    main.DestroyWindow();
}

namespace {

// Where a modal dialog over a visible owner opens: its top-left corner and its centre's distance
// from the owner's centre. A dialog may place itself in its initialisation.
struct Placement {
    POINT topLeft;
    POINT fromCentre;
};

Placement RunOverOwner(bool bPlaceItself) {
    HWND hOwner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 120, 90, 640, 480,
                                  NULL, NULL, GetModuleHandleW(NULL), NULL);
    CWnd owner;
    owner.Attach(hOwner);
    class CPlacedDialog : public CDialog {
    public:
        CPlacedDialog(CWnd* pOwner, bool bPlace) : CDialog(IDD_TEST_DIALOG, pOwner), m_bPlace(bPlace) {}
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            if (m_bPlace)
                SetWindowPos(NULL, 7, 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        }
        bool m_bPlace;
    } dialog(&owner, bPlaceItself);
    Placement placement = {};
    ModalDriver driver;
    driver.Then([&](HWND hDialog) {
        RECT rc, rcOwner;
        GetWindowRect(hDialog, &rc);
        GetWindowRect(hOwner, &rcOwner);
        placement.topLeft = POINT{rc.left, rc.top};
        placement.fromCentre = POINT{(rc.left + rc.right) / 2 - (rcOwner.left + rcOwner.right) / 2,
                                     (rc.top + rc.bottom) / 2 - (rcOwner.top + rcOwner.bottom) / 2};
        Click(hDialog, IDCANCEL);
    });
    dialog.DoModal();
    owner.Detach();
    DestroyWindow(hOwner);
    return placement;
}

} // namespace

// A modal dialog that neither moved nor showed itself while it initialised opens centred over its
// owner, not at the owner's top-left corner; one that placed itself stays where it went.
TEST(DialogTest, AModalDialogOpensCentredOverItsOwnerUnlessItPlacedItself) {
    Placement centred = RunOverOwner(false);
    EXPECT_LE(std::abs(centred.fromCentre.x), 1);
    EXPECT_LE(std::abs(centred.fromCentre.y), 1);
    Placement placed = RunOverOwner(true);
    EXPECT_EQ(placed.topLeft.x, 7);
    EXPECT_EQ(placed.topLeft.y, 9);
}
