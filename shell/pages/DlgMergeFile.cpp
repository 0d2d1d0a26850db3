#include "shell/pages/DlgMergeFile.h"

#include "framework/DataExchange.h"
#include "res/resource.h"
#include "services/ErrorLog.h"
#include "shell/pages/PageWindowUi.h"

IMPLEMENT_DYNCREATE(CDlgMergeFile, CFontablePage)

BEGIN_MESSAGE_MAP(CDlgMergeFile, CFontablePage)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BROWSE_SOURCE, OnBrowseSource)
ON_BN_CLICKED(IDC_BROWSE_OUTPUT, OnBrowseOutput)
ON_BN_CLICKED(IDC_START, OnStart)
ON_BN_CLICKED(IDC_VIEW_OUTPUT, OnViewFile)
ON_BN_CLICKED(IDC_VIEW_LOG, OnViewLog)
ON_MESSAGE(WM_FILE_DROPPED, OnFileDropped)
END_MESSAGE_MAP()

CDlgMergeFile::CDlgMergeFile() : CFontablePage(IDD_MERGE), m_wndProgress(DT_VCENTER | DT_NOPREFIX, FALSE) {
    UseTabIcon(this, IDI_MERGE);
}

UINT CDlgMergeFile::GetTemplateId() const {
    return IDD_MERGE;
}

void CDlgMergeFile::LoadSettings() {
    CMergeJob::LoadSettings();
}

void CDlgMergeFile::DoDataExchange(CDataExchange* pDX) {
    CFontablePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OUTPUT, m_editOutput);
    DDX_Control(pDX, IDC_SOURCE, m_editSource);
    DDX_Text(pDX, IDC_OUTPUT, m_strOutput);
    DDX_CBIndex(pDX, IDC_SORT_MODE, m_nSortMode);
    DDX_Text(pDX, IDC_SOURCE, m_strSource);
    DDX_Check(pDX, IDC_LIMIT_FILES, m_bLimitFiles);
    DDX_Text(pDX, IDC_FILES_PER_PART, m_nFilesPerPart);
    DDX_Check(pDX, IDC_ADD_JPG, m_bAddJpg);
    DDX_Check(pDX, IDC_ADD_BMP, m_bAddBmp);
    DDX_Check(pDX, IDC_ADD_PNG, m_bAddPng);
    DDX_Check(pDX, IDC_ADD_GIF, m_bAddGif);
}

BOOL CDlgMergeFile::OnInitDialog() {
    CFontablePage::OnInitDialog();
    SetPageButtonIcons(this, IDC_VIEW_OUTPUT, IDC_VIEW_LOG);
    AttachProgressLabel(this, m_wndProgress);
    ReloadSettings();
    return TRUE;
}

void CDlgMergeFile::OnDestroy() {
    UpdateData(TRUE);
    SaveSettings();
    CFontablePage::OnDestroy();
}

void CDlgMergeFile::SetSourceFolder(LPCWSTR lpszFolder) {
    UpdateData(TRUE);
    UseSourceFolder(lpszFolder);
    UpdateData(FALSE);
}

void CDlgMergeFile::OnBrowseSource() {
    UpdateData(TRUE);
    CString folder;
    if (ChooseFolder(this, L"请选择源文件夹：", m_strSource, TRUE, &folder))
        SetSourceFolder(folder);
}

void CDlgMergeFile::OnBrowseOutput() {
    CString path;
    if (ChooseFile(this, FALSE, L".tif", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, TIFF_FILE_FILTER, &path))
        SetPagePath(this, m_strOutput, path);
}

void CDlgMergeFile::OnStart() {
    RunPageAction(this, [this](CPageUi& ui) { Start(ui); });
}

void CDlgMergeFile::OnViewFile() {
    RunPageAction(this, [this](CPageUi& ui) { ViewFile(ui, m_strOutput); });
}

void CDlgMergeFile::OnViewLog() {
    ViewErrorLog();
}

LRESULT CDlgMergeFile::OnFileDropped(WPARAM wParam, LPARAM lParam) {
    LPCWSTR lpszPath = reinterpret_cast<LPCWSTR>(wParam);
    if (lpszPath == NULL || lpszPath[0] == L'\0')
        return 1;
    if (lParam == IDC_OUTPUT) {
        if (CheckFileInput(lpszPath, NULL))
            SetPagePath(this, m_strOutput, lpszPath);
    } else if (lParam == IDC_SOURCE || lParam == 0) {
        if (CheckFolderInput(lpszPath))
            SetSourceFolder(lpszPath);
    }
    return 1;
}
