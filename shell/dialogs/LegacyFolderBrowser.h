// The older, fixed-size folder dialog (shell libraries before 5.0): the status line hidden, an
// edit box of the program's own above the tree that follows the selection, and the dialog half as
// large again with the buttons at the top right.
#pragma once

#include "shell/dialogs/FolderBrowser.h"

class CLegacyFolderBrowser;

// Takes the dialog's OK button and its edit box's changes.
class CLegacyBrowseWnd : public CWnd {
public:
    explicit CLegacyBrowseWnd(CLegacyFolderBrowser* pBrowser) : m_pBrowser(pBrowser) {}

protected:
    void OnOK();
    void OnEditChange();
    DECLARE_MESSAGE_MAP()

private:
    CLegacyFolderBrowser* m_pBrowser;
};

class CLegacyFolderBrowser : public CFolderBrowserImpl {
public:
    CLegacyFolderBrowser(LPCWSTR lpszCaption, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder, CWnd* pParentWnd);

    int DoModal() override { return RunShellDialog(&BrowseCallbackProc); }
    // The edit box's text into the result; OK enabled while it is not empty.
    void OnEditChange();

protected:
    static int CALLBACK BrowseCallbackProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
    void SetUp(HWND hDialog);
    void CreateEditBox();
    void EnlargeDialog();

private:
    CLegacyBrowseWnd m_wnd;
};
