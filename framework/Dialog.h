// Dialogs from the program's dialog templates. Modal and modeless dialogs are both created
// modeless; a modal one runs the framework's modal loop with its owner disabled, so the two differ
// only in how they end (EndDialog ends the loop of a modal dialog and destroys a modeless one).
//
// Combo and list boxes of a template are filled at OnInitDialog from the template's
// initialisation data: a resource of type 240 named like the template, holding entries of
//   WORD control id, WORD message (0x0143 CB_ADDSTRING or 0x0180 LB_ADDSTRING), UTF-8 text "...\0"
// and ending with a WORD 0. In a .rc file (windres keeps narrow strings as UTF-8 bytes):
//   IDD_MERGE 240
//   BEGIN
//       IDC_SORT_MODE, 0x0143, "不排序\0",
//       IDC_SORT_MODE, 0x0143, "按字母顺序\0",
//       0
//   END
#pragma once

#include "framework/DataExchange.h"
#include "framework/Wnd.h"

#define RT_DLGINIT MAKEINTRESOURCEW(240)

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() = default;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);

    // IDOK, IDCANCEL or what EndDialog was given; -1 when the dialog could not be created.
    virtual INT_PTR DoModal();
    // A modeless dialog; pParentWnd NULL makes it owned by the application's main window.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL);
    void EndDialog(int nResult);

    // Fills the template's combo and list boxes and moves the members into the controls.
    virtual BOOL OnInitDialog();
    // OK: exchange into the members and end with IDOK unless a field was refused.
    virtual void OnOK();
    virtual void OnCancel();

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }
    void GotoDlgCtrl(CWnd* pWndCtrl);

    UINT GetTemplateID() const { return m_nIDTemplate; }

protected:
    // Sends the template's initialisation data to its controls; FALSE when it is malformed.
    BOOL ExecuteDlgInit(UINT nIDTemplate);
    LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    // The dialog template in memory, or NULL.
    static LPCDLGTEMPLATEW LoadDialogTemplate(UINT nIDTemplate);

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = NULL;

    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateFromTemplate(HWND hOwner);
    // Centres a modal dialog over its owner unless its initialisation moved, sized or showed it.
    void CenterIfLeftInPlace(const CRect& before, DWORD dwStyleBefore);
};

// The dialog procedure of the framework's dialogs: it attaches the object at WM_INITDIALOG;
// every later message reaches the object through AfxWndProc.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
