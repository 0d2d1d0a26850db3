/*
 * Carries out the dialogs common to the page actions: messages and questions go through the
 * CPageUi passed in, and a file or folder is opened only after its path is found to exist.
 */
#include "shell/jobs/PageUi.h"

#include <shlwapi.h>

#include "services/ErrorLog.h"
#include "services/FileHelpers.h"

void ShowPageMessage(CPageUi& ui, LPCWSTR lpszText) {
    ui.ShowMessage(lpszText, MB_OK | MB_ICONEXCLAMATION);
}

BOOL AskPageQuestion(CPageUi& ui, LPCWSTR lpszText) {
    return ui.ShowMessage(lpszText, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
}

void ShowCompletionOrOfferLog(CPageUi& ui, LPCWSTR lpszDone) {
    ShowCompletionOrOfferLog(ui, lpszDone, FALSE);
}

void ShowCompletionOrOfferLog(CPageUi& ui, LPCWSTR lpszDone, BOOL bFailed) {
    // bFailed is tested first: a known failure asks about the log even when the log is empty.
    if (!bFailed && GetErrorLogCount() == 0)
        ShowPageMessage(ui, lpszDone);
    else if (AskPageQuestion(ui, L"转换完毕。您想查看错误记录吗？"))
        ViewErrorLog();
}

void ViewFile(CPageUi& ui, LPCWSTR lpszPath) {
    if (lpszPath == NULL || lpszPath[0] == L'\0')
        ShowPageMessage(ui, L"请先选择需要查看的文件。");
    else if (!PathFileExistsW(lpszPath))
        ShowPageMessage(ui, L"抱歉，此文件不存在或尚未创建。");
    else
        OpenWithShell(lpszPath);
}

// A file's path is refused here, whereas ViewFile also accepts a folder's.
void ViewFolder(CPageUi& ui, LPCWSTR lpszPath) {
    if (lpszPath == NULL || lpszPath[0] == L'\0')
        ShowPageMessage(ui, L"请先选择需要查看的文件夹。");
    else if (!PathIsDirectoryW(lpszPath))
        ShowPageMessage(ui, L"抱歉，此文件夹不存在或尚未创建。");
    else
        OpenWithShell(lpszPath);
}
