// A list control in report view with columns made from one description string, rows inserted
// with all their texts at once, check boxes, a tooltip per cell showing its text, black text on
// white, and column headings that ignore clicks.
#pragma once

#include "framework/ListCtrl.h"
#include "framework/ToolTipCtrl.h"

#include <initializer_list>

class CReportListCtrl : public CListCtrl {
public:
    CReportListCtrl() = default;
    ~CReportListCtrl() override = default;

    // Entries "name,width" or "name,format,width" separated by ";" (format 1 centred, 2 right,
    // else left; width in pixels, at least 1). An entry without "," ends the list. FALSE when a
    // column cannot be inserted; the columns made before it stay.
    BOOL SetColumns(LPCWSTR lpszSpec);
    // A row at nPos with the first column's text and one text per further column (a missing or
    // NULL text leaves the cell empty). The new row's index, or the platform's failure value.
    int InsertRow(int nPos, LPCWSTR lpszFirst, std::initializer_list<LPCWSTR> further = {});

    void SetGridLines(BOOL bOn) { SetExtendedStyleBit(LVS_EX_GRIDLINES, bOn); }
    void SetCheckBoxes(BOOL bOn) { SetExtendedStyleBit(LVS_EX_CHECKBOXES, bOn); }
    void SetFullRowSelect(BOOL bOn) { SetExtendedStyleBit(LVS_EX_FULLROWSELECT, bOn); }
    // Tick or clear every row, first row first; the row count.
    int CheckAll() { return SetAllChecks(TRUE); }
    int UncheckAll() { return SetAllChecks(FALSE); }

    int GetColumnCount() const;
    BOOL IsValidItem(int nItem) const { return nItem >= 0 && nItem < GetItemCount(); }

    // Tooltip tool of a cell: row * 1024 + (column mod 1024) + 1; 0 is no cell.
    static UINT CellToolId(int nRow, int nColumn) {
        return static_cast<UINT>(nRow) * 1024 + static_cast<UINT>(nColumn % 1024) + 1;
    }
    static void CellFromToolId(UINT nId, int* pRow, int* pColumn) {
        *pRow = static_cast<int>((nId - 1) / 1024);
        *pColumn = static_cast<int>((nId - 1) % 1024);
    }
    // The cell under a client point in report view, with its rectangle clipped to the client area.
    BOOL CellFromPoint(CPoint point, int* pRow, int* pColumn, CRect* pRect) const;

    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* pTI) const override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnNeedToolTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
    void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);

protected:
    void PreSubclassWindow() override;

    DECLARE_MESSAGE_MAP()

private:
    void SetExtendedStyleBit(DWORD dwBit, BOOL bOn);
    int SetAllChecks(BOOL bCheck);
    // Makes the tooltip's one tool the cell under the mouse.
    void TrackToolTip(CPoint point);

    CToolTipCtrl m_tip;
    INT_PTR m_nTipTool = -1; // the cell tool the tooltip holds, -1 for none
};
