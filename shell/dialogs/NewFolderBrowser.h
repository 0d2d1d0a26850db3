// The newer, resizable folder dialog (shell library 5.0 and later) with the shell's own edit
// box: less room for the prompt, a larger size, the focus in the tree, and the initial folder
// shown in the edit box as the caller gave it.
#pragma once

#include "shell/dialogs/FolderBrowser.h"

class CNewFolderBrowser;

class CNewBrowseWnd : public CWnd {
public:
    explicit CNewBrowseWnd(CNewFolderBrowser* pBrowser) : m_pBrowser(pBrowser) {}

protected:
    void OnOK();
    void OnEditChange() {}
    LRESULT OnInitLayout(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowInitialPath(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CNewFolderBrowser* m_pBrowser;
};

class CNewFolderBrowser : public CFolderBrowserImpl {
public:
    CNewFolderBrowser(LPCWSTR lpszCaption, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder, CWnd* pParentWnd,
                      BOOL bNoNewFolderButton);

    int DoModal() override { return RunShellDialog(&BrowseCallbackProc); }

    // After BFFM_INITIALIZED has returned: size, focus in the tree, the initial folder selected.
    void OnInitLayout();
    // The edit box shows the initial folder's text as the caller gave it.
    void OnShowInitialPath(HWND hDialog);

    // The dialog's size after the layout, from its size before, its minimum tracking size and the
    // window size that a client area of the minimum tracking size needs: 1.4 by 1.6 times the
    // minimum when that framed size covers the size before, else the size before.
    static CSize NewDialogSize(CSize before, CSize minTrack, CSize framed);

protected:
    static int CALLBACK BrowseCallbackProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
    void ResizeDialog();
    void SplitTitleStatic();
    HWND FindTree() const;

private:
    CNewBrowseWnd m_wnd;
    BOOL m_bFirstSelection = TRUE;
};
