// The folder dialog of the merge and split pages: the shell's folder browser with an edit box that
// holds the selected folder's path, in which a path may also be typed. OK is accepted only for an
// existing path of the form X:\name\name; otherwise a message shows and the dialog stays open.
// Shell libraries from 5.0 on get the newer, resizable dialog (CNewFolderBrowser); older ones the
// older dialog with an edit box of the program's own (CLegacyFolderBrowser).
#pragma once

#include "framework/Wnd.h"
#include "res/resource.h"

#include <shlobj.h>

// Messages the newer dialog posts to itself (wParam: the dialog's window, lParam 0; result 1).
#define WM_BROWSE_INIT_LAYOUT (WM_USER + 151)
#define WM_BROWSE_SHOW_INITIAL (WM_USER + 152)

// What both variants share: the caller's texts, the result, the browse record and the OK rule.
class CFolderBrowserImpl {
public:
    // The text pointers must stay valid until DoModal returns.
    CFolderBrowserImpl(LPCWSTR lpszCaption, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder, CWnd* pParentWnd,
                       UINT ulFlags);
    virtual ~CFolderBrowserImpl() = default;
    CFolderBrowserImpl(const CFolderBrowserImpl&) = delete;
    CFolderBrowserImpl& operator=(const CFolderBrowserImpl&) = delete;

    // IDOK when a folder was accepted, -1 otherwise (cancelled, closed, no shell allocator).
    virtual int DoModal() = 0;
    CString GetPath() const { return m_szPath; }

    // The OK button (or Enter): reads the edit box into the result and accepts it when
    // ValidateTypedFolder does, ending the dialog; a refused path gives the edit box the focus.
    void OnOK();

    const BROWSEINFOW& BrowseInfo() const { return m_bi; }
    HWND DialogWindow() const { return m_hDialog; }

protected:
    // SHBrowseForFolder with this object's record and callback.
    int RunShellDialog(BFFCALLBACK pfnCallback);
    // BFFM_INITIALIZED's common part: the window noted, the caption set.
    void NoteDialog(HWND hDialog);
    // The drive-letter path of a selected item (empty for the desktop, network places and virtual
    // items), with OK enabled for a path and disabled without one.
    CString FollowSelection(LPCITEMIDLIST pidl);
    // The dialog's path edit box: 14148 where it is an edit box, otherwise the dialog's own edit
    // box (Wine's newer dialog numbers its edit box 14149 and its label 14148).
    HWND EditBox() const;
    // A child's window rectangle in the dialog's client coordinates.
    CRect ChildClientRect(HWND hChild) const;

    LPCWSTR m_lpszCaption;
    LPCWSTR m_lpszInitialFolder;
    WCHAR m_szPath[MAX_PATH] = L"";
    BROWSEINFOW m_bi;
    HWND m_hDialog = NULL;
    CWnd* m_pOwner;
    BOOL m_bAccepted = FALSE;

private:
    WCHAR m_szDisplayName[MAX_PATH] = L"";
};

// The front the pages build: chooses the variant by the shell library's version.
class CFolderBrowser {
public:
    // Every use passes bAllowMissing FALSE and no root (browsing starts at the desktop); they are
    // not kept. bNoNewFolderButton matters only to the newer dialog.
    CFolderBrowser(LPCWSTR lpszCaption, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder, CWnd* pParentWnd,
                   BOOL bAllowMissing, LPCITEMIDLIST pidlRoot, BOOL bNoNewFolderButton);
    virtual ~CFolderBrowser();
    CFolderBrowser(const CFolderBrowser&) = delete;
    CFolderBrowser& operator=(const CFolderBrowser&) = delete;

    virtual int DoModal() { return m_pImpl->DoModal(); }
    CString GetPath() const { return m_pImpl->GetPath(); }
    BOOL IsNewStyle() const { return m_bNewStyle; }

private:
    CFolderBrowserImpl* m_pImpl;
    BOOL m_bNewStyle;
};

// (major & 0xFFFF) << 16 | (minor & 0xFFFF) from the library's DllGetVersion; 0 when the library,
// the export or the call fails.
DWORD QueryDllVersion(LPCWSTR lpszDllName);
// 0 for a path that exists and has the form CheckFolderPathSyntax accepts; 1 after showing
// "您所指定的文件夹\n\n<path>\n\n无效。请重新指定。".
int ValidateTypedFolder(LPCWSTR lpszPath);
// 0 for X:\ or X:\name\...\name with every name valid; 1 otherwise.
int CheckFolderPathSyntax(LPCWSTR lpszPath);
// TRUE for a non-empty name that neither begins nor ends with a tab, a space or a dot and holds
// none of " * / : < > ? \ |.
BOOL IsValidFolderName(LPCWSTR lpszName, int nLength);
