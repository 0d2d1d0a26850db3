#include "shell/dialogs/SingleFileSel.h"

#include "framework/MessageBox.h"

#include <shlwapi.h>

#include <cstring>

IMPLEMENT_DYNAMIC(CSingleFileSel, CFileDialog)

BEGIN_MESSAGE_MAP(CSingleFileSel, CFileDialog)
END_MESSAGE_MAP()

namespace {

// Ids of the older system dialog's controls.
const int kFileNameLabel = 1090;
const int kFileTypeLabel = 1089;
const int kFileNameEdit = 1152;
const int kFileTypeList = 1136;
const int kFileListArea = 1120;

} // namespace

BOOL IsWin2000OrLater() {
    static const BOOL s_bAnswer = [] {
        OSVERSIONINFOW info = {sizeof(info)};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        BOOL bKnown = ::GetVersionExW(&info);
#pragma GCC diagnostic pop
        return bKnown && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 5;
    }();
    return s_bAnswer;
}

BOOL CheckChosenPath(LPCWSTR lpszPath, BOOL bOpenFileDialog) {
    if (wcschr(lpszPath, L'?') != NULL) {
        CString message = L"路径含无效字符（?）：\r\n";
        message += lpszPath;
        AfxMessageBox(message.Left(519), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (bOpenFileDialog && !::PathFileExistsW(lpszPath)) {
        AfxMessageBox(L"指定的文件不存在或文件名异常。", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

CSingleFileSel::CSingleFileSel(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags,
                               LPCWSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd),
      m_bNewerDialog(IsWin2000OrLater()), m_ofnSystem() {}

INT_PTR CSingleFileSel::DoModal() {
    ClearFileNameTail();
    // The system dialog runs on a record of the full size where the newer dialog exists (its size
    // tells the system which form to show); the fields added since Windows 95 stay zero.
    m_ofnSystem = OPENFILENAMEW();
    std::memcpy(&m_ofnSystem, &m_ofn, OPENFILENAME_SIZE_VERSION_400W);
    m_ofnSystem.lStructSize = m_bNewerDialog ? sizeof(OPENFILENAMEW) : OPENFILENAME_SIZE_VERSION_400W;
    // Choosing a file leaves the process's current folder and the recent-documents list alone.
    m_ofnSystem.Flags |= OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    BOOL bChosen = RunSystemDialog(&m_ofnSystem);
    std::memcpy(&m_ofn, &m_ofnSystem, OPENFILENAME_SIZE_VERSION_400W);
    m_ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    if (!bChosen)
        return IDCANCEL;
    return CheckChosenPath(GetPathName(), m_bOpenFileDialog) ? IDOK : IDCANCEL;
}

BOOL CSingleFileSel::OnInitDialog() {
    m_ofn.Flags |= OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    return CFileDialog::OnInitDialog();
}

void CSingleFileSel::OnInitDone() {
    if (m_bNewerDialog) {
        CWnd* pSystemDialog = GetParent();
        if (pSystemDialog != NULL)
            pSystemDialog->CenterWindow();
    } else {
        EnlargeLegacyLayout();
    }
}

void CSingleFileSel::EnlargeLegacyLayout() {
    CWnd* pSystemDialog = GetParent();
    if (m_bNewerDialog || pSystemDialog == NULL)
        return;
    HWND hDialog = pSystemDialog->m_hWnd;
    HWND hList = ::GetDlgItem(hDialog, kFileListArea);
    if (hList == NULL)
        return;
    CRect rcList;
    ::GetWindowRect(hList, &rcList);
    pSystemDialog->ScreenToClient(&rcList);
    int d = rcList.Height();

    CRect rcDialog;
    pSystemDialog->GetWindowRect(&rcDialog);
    pSystemDialog->SetWindowPos(NULL, 0, 0, rcDialog.Width(), rcDialog.Height() + d,
                                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int nID : {kFileNameLabel, kFileTypeLabel, kFileNameEdit, kFileTypeList, IDOK, IDCANCEL}) {
        HWND hControl = ::GetDlgItem(hDialog, nID);
        if (hControl == NULL)
            continue;
        CRect rc;
        ::GetWindowRect(hControl, &rc);
        pSystemDialog->ScreenToClient(&rc);
        ::SetWindowPos(hControl, NULL, rc.left, rc.top + d, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::SetWindowPos(hList, NULL, 0, 0, rcList.Width(), rcList.Height() + d, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    pSystemDialog->CenterWindow();
}
