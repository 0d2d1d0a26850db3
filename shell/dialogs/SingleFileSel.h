// The pages' open and save dialog for one file: the framework's file dialog in the newer form of
// the system dialog where the platform has it, centred; a chosen path with "?" in it, or one that
// does not exist in an open dialog, is refused with its message and counts as a cancellation.
#pragma once

#include "framework/FileDialog.h"

class CSingleFileSel : public CFileDialog {
    DECLARE_DYNAMIC(CSingleFileSel)
public:
    CSingleFileSel(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags, LPCWSTR lpszFilter,
                   CWnd* pParentWnd);

    // IDOK for a chosen path that CheckChosenPath accepts; IDCANCEL (2) otherwise.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnInitDone() override;

    // The record the system dialog ran on (its size tells the form of the dialog).
    const OPENFILENAMEW& SystemRecord() const { return m_ofnSystem; }

protected:
    // Makes the older dialog's file list twice as high; nothing for the newer dialog.
    void EnlargeLegacyLayout();

    BOOL m_bNewerDialog; // the platform has the newer dialog

    DECLARE_MESSAGE_MAP()

private:
    OPENFILENAMEW m_ofnSystem;
};

// TRUE for the NT platform from Windows 2000 on (asked once per process).
BOOL IsWin2000OrLater();
// Shows the refusal's message and answers FALSE for a path with "?" or, in an open dialog, one
// that does not exist.
BOOL CheckChosenPath(LPCWSTR lpszPath, BOOL bOpenFileDialog);
