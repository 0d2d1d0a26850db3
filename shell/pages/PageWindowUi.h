// A page window's side of its actions: the progress label (control 1007), the split's page
// counter (control 1008), the program's message boxes and the wait cursor; and the steps that the
// three page windows share around their actions.
#pragma once

#include "framework/PropertySheet.h"
#include "shell/controls/EllipsisStatic.h"
#include "shell/jobs/PageUi.h"

class CPageWindowUi : public CPageUi {
public:
    explicit CPageWindowUi(CWnd* pPage) : m_pPage(pPage) {}

    void SetProgressText(LPCWSTR lpszText) override;
    void SetCounterText(LPCWSTR lpszText) override;
    int ShowMessage(LPCWSTR lpszText, UINT nType) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    CWnd* m_pPage;
};

// Moves the controls' values into the members (a refused field has shown its message and keeps
// its member), then runs the action with the page's window as its side.
template <typename Action> void RunPageAction(CWnd* pPage, Action action) {
    pPage->UpdateData(TRUE);
    CPageWindowUi ui(pPage);
    action(ui);
}

// Takes the path into the member between an exchange in and an exchange out, so that what was
// typed in the other fields stays.
void SetPagePath(CWnd* pPage, CString& member, LPCWSTR lpszPath);

// The file dialog of the pages (title "选择文件", no initial name), and the folder dialog from the
// initial folder; TRUE with the chosen path after OK.
BOOL ChooseFile(CWnd* pPage, BOOL bOpen, LPCWSTR lpszDefExt, DWORD dwFlags, LPCWSTR lpszFilter, CString* pPath);
BOOL ChooseFolder(CWnd* pPage, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder, BOOL bNoNewFolderButton, CString* pPath);
// The filter of the TIFF files' dialogs.
extern const wchar_t TIFF_FILE_FILTER[];

// The page's tab shows the icon (PSP_USEHICON).
void UseTabIcon(CPropertyPage* pPage, UINT nIconId);
// The browse icon on the buttons 1036 and 1037 and the view icon on the two view buttons given.
void SetPageButtonIcons(CWnd* pPage, int nViewButton, int nOtherViewButton);
// Attaches the label to the page's control 1007 and turns path ellipsis on.
void AttachProgressLabel(CWnd* pPage, CEllipsisStatic& label);

// The application's icons of the browse and view buttons, and a page's tab icon; icons that the
// pages load themselves are at their stored sizes and shared for the life of the process.
HICON GetBrowseIcon();
HICON GetViewIcon();
HICON LoadPageIcon(UINT nID);
