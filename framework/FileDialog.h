// The system's open and save dialogs for one file. The framework attaches the object to the
// dialog through an explorer-style hook, so OnInitDialog and OnInitDone run inside the dialog.
// The framework's own record m_ofn has the Windows 95 size (no places bar); a derived class may
// run the system dialog on a record of its own (RunSystemDialog).
#pragma once

#include "framework/Dialog.h"

#include <commdlg.h>

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // lpszFilter in the framework's form: "description|patterns|...||". lpszDefExt may begin
    // with the dot (".tif").
    explicit CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt = NULL, LPCWSTR lpszFileName = NULL,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR lpszFilter = NULL,
                         CWnd* pParentWnd = NULL);

    OPENFILENAMEW m_ofn;

    // IDOK when the user chose a file, IDCANCEL when the dialog was cancelled or failed.
    INT_PTR DoModal() override;
    CString GetPathName() const { return m_szFileName; }
    CString GetFileName() const;

    // The system dialog is fully shown (CDN_INITDONE); the object's window is a child of it.
    virtual void OnInitDone() {}
    BOOL OnInitDialog() override;
    // The hooked dialog ends through the system dialog, not the framework.
    void OnOK() override {}
    void OnCancel() override {}

protected:
    // Clears the file-name buffer behind the initial name, so that the result can be read back.
    void ClearFileNameTail();
    // The system dialog's run on the given record (with m_ofn's buffers); TRUE when a file was chosen.
    BOOL RunSystemDialog(OPENFILENAMEW* pRecord);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    BOOL m_bOpenFileDialog;
    WCHAR m_szFileName[MAX_PATH] = L"";
    WCHAR m_szFileTitle[MAX_PATH] = L"";

private:
    CString m_strFilter;
    CString m_strDefExt;
};
