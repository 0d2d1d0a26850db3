#include "shell/pages/DlgSplit.h"

#include "framework/DataExchange.h"
#include "res/resource.h"
#include "shell/pages/PageWindowUi.h"

IMPLEMENT_DYNCREATE(CDlgSplit, CFontablePage)

BEGIN_MESSAGE_MAP(CDlgSplit, CFontablePage)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BROWSE_SOURCE, OnBrowseSource)
ON_BN_CLICKED(IDC_BROWSE_OUTPUT, OnBrowseOutput)
ON_BN_CLICKED(IDC_START, OnStart)
ON_BN_CLICKED(IDC_VIEW_SOURCE, OnViewFile)
ON_BN_CLICKED(IDC_VIEW_OUTPUT, OnViewOutput)
ON_MESSAGE(WM_FILE_DROPPED, OnFileDropped)
END_MESSAGE_MAP()

CDlgSplit::CDlgSplit() : CFontablePage(IDD_SPLIT), m_wndProgress(DT_VCENTER | DT_NOPREFIX, FALSE) {
    UseTabIcon(this, IDI_SPLIT);
}

UINT CDlgSplit::GetTemplateId() const {
    return IDD_SPLIT;
}

void CDlgSplit::LoadSettings() {
    CSplitJob::LoadSettings();
}

void CDlgSplit::DoDataExchange(CDataExchange* pDX) {
    CFontablePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OUTPUT, m_editOutput);
    DDX_Control(pDX, IDC_SOURCE, m_editSource);
    DDX_Text(pDX, IDC_SOURCE, m_strSource);
    DDX_Text(pDX, IDC_OUTPUT, m_strOutputFolder);
    DDX_Text(pDX, IDC_SPLIT_DIGITS, m_nDigits);
    DDX_CBIndex(pDX, IDC_SPLIT_JPEG_MODE, m_nJpegMode);
}

BOOL CDlgSplit::OnInitDialog() {
    CFontablePage::OnInitDialog();
    SetPageButtonIcons(this, IDC_VIEW_SOURCE, IDC_VIEW_OUTPUT);
    AttachProgressLabel(this, m_wndProgress);
    ReloadSettings();
    return TRUE;
}

void CDlgSplit::OnDestroy() {
    UpdateData(TRUE);
    SaveSettings();
    CFontablePage::OnDestroy();
}

void CDlgSplit::SetSourceFile(LPCWSTR lpszPath) {
    UpdateData(TRUE);
    UseSourceFile(lpszPath);
    UpdateData(FALSE);
}

void CDlgSplit::OnBrowseSource() {
    CString path;
    if (ChooseFile(this, TRUE, L".tif", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, TIFF_FILE_FILTER, &path))
        SetSourceFile(path);
}

void CDlgSplit::OnBrowseOutput() {
    UpdateData(TRUE);
    CString folder;
    if (ChooseFolder(this, L"请选择文件夹：", m_strOutputFolder, FALSE, &folder)) {
        m_strOutputFolder = folder;
        UpdateData(FALSE);
    }
}

void CDlgSplit::OnStart() {
    RunPageAction(this, [this](CPageUi& ui) { Start(ui); });
}

void CDlgSplit::OnViewFile() {
    RunPageAction(this, [this](CPageUi& ui) { ViewFile(ui, m_strSource); });
}

void CDlgSplit::OnViewOutput() {
    RunPageAction(this, [this](CPageUi& ui) { ViewFolder(ui, m_strOutputFolder); });
}

LRESULT CDlgSplit::OnFileDropped(WPARAM wParam, LPARAM lParam) {
    LPCWSTR lpszPath = reinterpret_cast<LPCWSTR>(wParam);
    if (lpszPath == NULL || lpszPath[0] == L'\0')
        return 1;
    if (lParam == IDC_OUTPUT) {
        if (CheckFolderInput(lpszPath))
            SetPagePath(this, m_strOutputFolder, lpszPath);
    } else if (lParam == IDC_SOURCE || lParam == 0) {
        if (CheckFileInput(lpszPath, NULL))
            SetSourceFile(lpszPath);
    }
    return 1;
}
