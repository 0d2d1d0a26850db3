// The report list on a real list-view control of a dialog: columns from a description string, rows,
// check boxes, per-cell tooltips, colours and column headings that ignore clicks.
#include "shell/controls/ReportListCtrl.h"

#include "framework/Dialog.h"
#include "tests/shell/ShellTestIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A dialog holding one report list; it counts the column clicks that reach it.
class CListHost : public CDialog {
public:
    CListHost() : CDialog(IDD_TEST_LIST_HOST) {}
    int m_nColumnClicks = 0;
    // Leaves the result parameter alone; the count is all a test reads.
    // ClickOnAColumnHeadingNotifiesNobody compares it before and after the list lets go of its
    // window.
    void OnColumnClick(NMHDR*, LRESULT*) { ++m_nColumnClicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CListHost, CDialog)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_TEST_LIST, OnColumnClick)
END_MESSAGE_MAP()

struct Column {
    std::wstring name;
    // Holds just the justification bits, because Columns() masks the rest away before filling it.
    int format;
    int width;
    // Needed by EXPECT_EQ on two std::vector<Column>, which compares element by element.
    bool operator==(const Column& o) const { return name == o.name && format == o.format && width == o.width; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Column. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Column& c, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(c.name) << ", fmt " << c.format << ", " << c.width << "}";
}

class ReportListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dialog must exist first: its template creates the list-view window that the next
        // line attaches m_list to.
        ASSERT_TRUE(m_host.Create(IDD_TEST_LIST_HOST));
        ASSERT_TRUE(m_list.SubclassDlgItem(IDC_TEST_LIST, &m_host));
    }
    // Destroying the dialog destroys its child list too. ColumnsFromTheDescriptionString calls
    // this in mid-test and then SetUp again, so both objects have to accept a new window after
    // losing the old one.
    void TearDown() override { m_host.DestroyWindow(); }

    // Asks the control itself for its columns, so the tests compare what the list view really
    // holds and not what SetColumns meant to set.
    std::vector<Column> Columns() {
        std::vector<Column> columns;
        for (int i = 0; i < m_list.GetColumnCount(); ++i) {
            WCHAR szName[64] = L"";
            LVCOLUMNW column = {};
            column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
            column.pszText = szName;
            column.cchTextMax = 64;
            m_list.SendMessage(LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
            // The control may keep other flags in fmt, such as those for images, so only left,
            // right or centre is compared.
            columns.push_back({szName, column.fmt & LVCFMT_JUSTIFYMASK, column.cx});
        }
        return columns;
    }

    // The centre of a cell in the list's client coordinates.
    CPoint CellCentre(int nRow, int nColumn) {
        // LVIR_BOUNDS covers the whole row, so the column offset is summed from the widths. With
        // widths 60 and 50, column 1 has its centre at 60 + 25 = 85 from the row's left edge. This
        // relies on the columns standing in the order they were created, and on a row that exists.
        CRect row;
        m_list.GetItemRect(nRow, &row, LVIR_BOUNDS);
        int nLeft = row.left;
        for (int i = 0; i < nColumn; ++i)
            nLeft += m_list.GetColumnWidth(i);
        return CPoint(nLeft + m_list.GetColumnWidth(nColumn) / 2, (row.top + row.bottom) / 2);
    }

    CListHost m_host;
    CReportListCtrl m_list;
};

} // namespace

// An entry is "name,width" or "name,format,width". Format 1 centres and 2 aligns right, which is
// the reverse of the LVCFMT values, so the digit cannot be passed through; 3 or a letter falls
// back to left. A width of 0, below 0 or not a number becomes 1. An entry without a comma ends the
// list, so "A,10;B;C,20" yields just A. SetColumns reports success in all these cases.
TEST_F(ReportListTest, ColumnsFromTheDescriptionString) {
    struct Case {
        LPCWSTR description;
        std::vector<Column> columns;
    } cases[] = {
        {L"显示页面, 335", {{L"显示页面", LVCFMT_LEFT, 335}}},
        {L"A,0,80;B,2,60;C,1,70", {{L"A", LVCFMT_LEFT, 80}, {L"B", LVCFMT_RIGHT, 60}, {L"C", LVCFMT_CENTER, 70}}},
        {L"A,40;B,3,50;C,x,50", {{L"A", LVCFMT_LEFT, 40}, {L"B", LVCFMT_LEFT, 50}, {L"C", LVCFMT_LEFT, 50}}},
        {L"A,0;B,-5", {{L"A", LVCFMT_LEFT, 1}, {L"B", LVCFMT_LEFT, 1}}},
        {L"name,a,b,40", {{L"name", LVCFMT_LEFT, 1}}},
        {L"A,10;B;C,20", {{L"A", LVCFMT_LEFT, 10}}},
        {L"A,10;", {{L"A", LVCFMT_LEFT, 10}}},
        {L",25", {{L"", LVCFMT_LEFT, 25}}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        // GoogleTest has already run SetUp once, so the old dialog goes first and the case starts
        // on a list without columns. The last dialog is left for the fixture's own TearDown.
        TearDown();
        SetUp();
        EXPECT_TRUE(m_list.SetColumns(c.description)) << c.description;
        EXPECT_EQ(Columns(), c.columns) << c.description;
    }
}

TEST_F(ReportListTest, RowsTakeOneTextPerColumnAndNullLeavesACellEmpty) {
    m_list.SetColumns(L"A,40;B,40;C,40");
    EXPECT_EQ(m_list.InsertRow(0, L"a1", {NULL, L"c1"}), 0);
    // Inserting at index 0 pushes the earlier row down to index 1, which is why a0 comes before a1
    // in the expected cells.
    EXPECT_EQ(m_list.InsertRow(0, L"a0", {L"b0"}), 0); // before the first row; C left empty
    EXPECT_EQ(m_list.InsertRow(m_list.GetItemCount(), L"a2", {L"b2", L"c2"}), 2);
    std::vector<std::wstring> cells;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            cells.push_back(std::wstring(m_list.GetItemText(row, column)));
    EXPECT_EQ(cells, (std::vector<std::wstring>{L"a0", L"b0", L"", L"a1", L"", L"c1", L"a2", L"b2", L"c2"}));
    EXPECT_TRUE(m_list.IsValidItem(2));
    // Valid indexes run from 0 to the row count minus one, so with three rows 3 is the first one
    // refused.
    EXPECT_FALSE(m_list.IsValidItem(3));
    EXPECT_FALSE(m_list.IsValidItem(-1));
}

TEST_F(ReportListTest, CheckAllAndUncheckAll) {
    m_list.SetColumns(L"显示页面, 335");
    m_list.SetGridLines(TRUE);
    m_list.SetCheckBoxes(TRUE);
    // The return value is the number of rows handled, hence 0 on an empty list and 3 once the rows
    // are in.
    EXPECT_EQ(m_list.CheckAll(), 0);
    EXPECT_EQ(m_list.UncheckAll(), 0);
    for (LPCWSTR name : {L"文件合并", L"文件拆分", L"文件结构"})
        m_list.InsertRow(m_list.GetItemCount(), name);
    EXPECT_FALSE(m_list.GetCheck(0)); // rows added with check boxes on start unticked
    EXPECT_EQ(m_list.CheckAll(), 3);
    EXPECT_TRUE(m_list.GetCheck(0) && m_list.GetCheck(1) && m_list.GetCheck(2));
    EXPECT_EQ(m_list.UncheckAll(), 3);
    EXPECT_FALSE(m_list.GetCheck(0) || m_list.GetCheck(1) || m_list.GetCheck(2));
    DWORD dwStyle = m_list.GetExtendedStyle();
    // Full-row selection is expected as well, although neither of the two setters called above
    // names it.
    EXPECT_EQ(dwStyle & (LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT),
              DWORD(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT));
    m_list.SetGridLines(FALSE);
    // Switching the grid off may clear that one bit only; the check boxes and full-row selection
    // have to survive.
    EXPECT_EQ(m_list.GetExtendedStyle(), dwStyle & ~DWORD(LVS_EX_GRIDLINES));
}

// For row 2, column 1: 2 * 1024 + 1 + 1 = 2050. Going back, 2050 - 1 = 2049, which is 2 * 1024
// with remainder 1. The added one keeps 0 free to mean no cell. Columns must stay below 1024:
// column 1024 of row 0 would give 1025, the id of row 1, column 0.
TEST(ReportListCellIdTest, RowTimes1024PlusColumnPlusOne) {
    EXPECT_EQ(CReportListCtrl::CellToolId(0, 0), 1u);
    EXPECT_EQ(CReportListCtrl::CellToolId(2, 1), 2050u);
    int nRow = -1, nColumn = -1;
    CReportListCtrl::CellFromToolId(2050, &nRow, &nColumn);
    EXPECT_EQ(nRow, 2);
    EXPECT_EQ(nColumn, 1);
}

TEST_F(ReportListTest, ToolUnderTheMouseIsTheCellWithItsRectangle) {
    m_list.SetColumns(L"A,60;B,50");
    m_list.InsertRow(0, L"a0", {L"b0"});
    m_list.InsertRow(1, L"a1", {L"b1"});
    TOOLINFOW ti = {};
    EXPECT_EQ(m_list.OnToolHitTest(CellCentre(1, 1), &ti), INT_PTR(CReportListCtrl::CellToolId(1, 1)));
    EXPECT_EQ(ti.hwnd, m_list.m_hWnd);
    EXPECT_EQ(ti.lpszText, LPSTR_TEXTCALLBACKW);
    CRect row;
    m_list.GetItemRect(1, &row, LVIR_BOUNDS);
    // Column 1 starts after the 60 pixels of column 0 and is 50 wide, so it spans 60 to 110 from
    // the row's left edge.
    EXPECT_EQ(CRect(ti.rect).left, row.left + 60);
    EXPECT_EQ(CRect(ti.rect).right, row.left + 110);
    EXPECT_EQ(CRect(ti.rect).top, row.top);

    CPoint beside = CellCentre(0, 1);
    // The centre of column 1 is at 85, and 85 + 60 = 145 lies well past the end of the columns at
    // 110.
    beside.x += 60; // right of the last column
    EXPECT_EQ(m_list.OnToolHitTest(beside, &ti), -1);
    CPoint below = CellCentre(1, 0);
    below.y += 3 * row.Height(); // below the last row
    EXPECT_EQ(m_list.OnToolHitTest(below, &ti), -1);

    // Only the report view has cells. The row is still there after the switch, yet the hit test
    // has to report nothing.
    m_list.ModifyStyle(LVS_TYPEMASK, LVS_LIST);
    EXPECT_EQ(m_list.OnToolHitTest(CellCentre(0, 0), &ti), -1);
}

TEST_F(ReportListTest, MovingTheMouseOverACellGivesTheTooltipThatCell) {
    m_list.SetColumns(L"A,60;B,50");
    m_list.InsertRow(0, L"a0", {L"b0"});
    CPoint centre = CellCentre(0, 1);
    // The message is built by hand and given straight to PreTranslateMessage, since no message
    // loop runs in this test to do it.
    MSG msg = {m_list.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(centre.x, centre.y)};
    m_list.PreTranslateMessage(&msg);
    // A popup made for a child window is owned by the child's top-level window.
    HWND hTip = NULL;
    for (HWND h = ::GetWindow(::GetDesktopWindow(), GW_CHILD); h != NULL; h = ::GetWindow(h, GW_HWNDNEXT)) {
        WCHAR szClass[64];
        ::GetClassNameW(h, szClass, 64);
        if (::GetWindow(h, GW_OWNER) == m_host.m_hWnd && lstrcmpiW(szClass, TOOLTIPS_CLASSW) == 0)
            hTip = h;
    }
    ASSERT_NE(hTip, nullptr);
    TOOLINFOW ti = {};
    // The tooltip control checks cbSize before it fills the structure. The V2 size leaves out the
    // last reserved field, so older versions of the common controls accept it too.
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ASSERT_TRUE(::SendMessageW(hTip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(ti.uId, UINT_PTR(CReportListCtrl::CellToolId(0, 1)));
    // Just the hovered cell is registered as a tool, not one tool for each cell of the list.
    EXPECT_EQ(::SendMessageW(hTip, TTM_GETTOOLCOUNT, 0, 0), 1);
}

// szText in the notification holds 80 characters, so a text of 100 is cut to 79 plus the
// terminating null.
TEST_F(ReportListTest, TooltipTextIsTheCellTextCutTo79Characters) {
    m_list.SetColumns(L"A,60;B,50");
    std::wstring longText(100, L'页');
    m_list.InsertRow(0, L"short", {longText.c_str()});

    NMTTDISPINFOW wide = {};
    wide.hdr = {m_list.m_hWnd, CReportListCtrl::CellToolId(0, 1), TTN_NEEDTEXTW};
    m_list.SendMessage(WM_NOTIFY, wide.hdr.idFrom, reinterpret_cast<LPARAM>(&wide));
    EXPECT_EQ(std::wstring(wide.szText), longText.substr(0, 79));

    NMTTDISPINFOW first = {};
    first.hdr = {m_list.m_hWnd, CReportListCtrl::CellToolId(0, 0), TTN_NEEDTEXTW};
    m_list.SendMessage(WM_NOTIFY, first.hdr.idFrom, reinterpret_cast<LPARAM>(&first));
    EXPECT_STREQ(first.szText, L"short");

    // Plain letters replace the Chinese text here, so the narrow result does not depend on the
    // system code page.
    m_list.SetItemText(0, 1, std::wstring(100, L'a').c_str());
    NMTTDISPINFOA ansi = {};
    ansi.hdr = {m_list.m_hWnd, CReportListCtrl::CellToolId(0, 1), TTN_NEEDTEXTA};
    m_list.SendMessage(WM_NOTIFY, ansi.hdr.idFrom, reinterpret_cast<LPARAM>(&ansi));
    EXPECT_EQ(std::string(ansi.szText), std::string(79, 'a'));

    NMTTDISPINFOW none = {};
    // Id 0 belongs to no cell. The buffer is filled beforehand so that a handler writing even an
    // empty string would be noticed.
    wcscpy(none.szText, L"untouched");
    none.hdr = {m_list.m_hWnd, 0, TTN_NEEDTEXTW};
    m_list.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&none));
    EXPECT_STREQ(none.szText, L"untouched");
}

// The replies form a chain: asking for item notices at the first stage brings the item stage, and
// asking there for subitem notices brings the cell stage, where the colours are set. CDRF_NEWFONT
// tells the control to use the changed values. The odd starting colours make sure that black and
// white were really written.
TEST_F(ReportListTest, BlackTextOnWhiteCells) {
    NMLVCUSTOMDRAW draw = {};
    draw.nmcd.hdr = {m_list.m_hWnd, IDC_TEST_LIST, static_cast<UINT>(NM_CUSTOMDRAW)};
    draw.clrText = RGB(1, 2, 3);
    draw.clrTextBk = RGB(4, 5, 6);
    struct Stage {
        DWORD stage;
        LRESULT result;
    } stages[] = {{CDDS_PREPAINT, CDRF_NOTIFYITEMDRAW},
                  {CDDS_ITEMPREPAINT, CDRF_NOTIFYSUBITEMDRAW},
                  {CDDS_ITEMPREPAINT | CDDS_SUBITEM, CDRF_NEWFONT},
                  {CDDS_POSTPAINT, CDRF_DODEFAULT}};
    for (const Stage& s : stages) {
        draw.nmcd.dwDrawStage = s.stage;
        // Sent to the dialog, as a real control would do, so the test also covers the way back
        // from the parent to the list and the return of its result.
        EXPECT_EQ(m_host.SendMessage(WM_NOTIFY, IDC_TEST_LIST, reinterpret_cast<LPARAM>(&draw)), s.result);
    }
    EXPECT_EQ(draw.clrText, RGB(0, 0, 0));
    EXPECT_EQ(draw.clrTextBk, RGB(255, 255, 255));
}

TEST_F(ReportListTest, BackgroundUnderTheColumnsIsWhite) {
    m_list.SetColumns(L"A,30;B,20");
    CRect client;
    m_list.GetClientRect(&client);
    HDC hScreen = ::GetDC(NULL);
    HDC hDC = ::CreateCompatibleDC(hScreen);
    // The bitmap is made from the screen DC because a new memory DC holds a monochrome one, which
    // could not show red. The old bitmap is selected back at the end, as a bitmap still selected
    // into a DC cannot be deleted.
    HBITMAP hBitmap = ::CreateCompatibleBitmap(hScreen, client.Width(), client.Height());
    ::ReleaseDC(NULL, hScreen);
    HGDIOBJ hOld = ::SelectObject(hDC, hBitmap);
    // Red marks the pixels that the erase handler does not touch.
    HBRUSH hRed = ::CreateSolidBrush(RGB(255, 0, 0));
    ::FillRect(hDC, &client, hRed);
    EXPECT_EQ(m_list.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(hDC)), 0);
    // The columns are 30 + 20 = 50 pixels wide, so x = 5 and x = 45 lie under them and x = 55 lies
    // outside. The second probe, near the bottom edge, shows that the white reaches below the
    // rows.
    EXPECT_EQ(::GetPixel(hDC, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(::GetPixel(hDC, 45, client.Height() - 2), RGB(255, 255, 255));
    EXPECT_EQ(::GetPixel(hDC, 55, 5), RGB(255, 0, 0)); // right of the last column: left alone
    ::SelectObject(hDC, hOld);
    ::DeleteObject(hRed);
    ::DeleteObject(hBitmap);
    ::DeleteDC(hDC);
}

TEST_F(ReportListTest, ClickOnAColumnHeadingNotifiesNobody) {
    m_list.SetColumns(L"A,60;B,50");
    HWND hHeader = reinterpret_cast<HWND>(m_list.SendMessage(LVM_GETHEADER));
    ASSERT_NE(hHeader, nullptr);
    NMLISTVIEW click = {};
    click.hdr = {m_list.m_hWnd, IDC_TEST_LIST, static_cast<UINT>(LVN_COLUMNCLICK)};
    click.iSubItem = 1;
    m_host.SendMessage(WM_NOTIFY, IDC_TEST_LIST, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(m_host.m_nColumnClicks, 0);

    // The same notification from a list the control does not own reaches the dialog.
    m_list.UnsubclassWindow();
    m_host.SendMessage(WM_NOTIFY, IDC_TEST_LIST, reinterpret_cast<LPARAM>(&click));
    // Proves that the dialog's map entry works, so the 0 above came from the list holding the
    // notification back and not from a broken handler.
    EXPECT_EQ(m_host.m_nColumnClicks, 1);
}
