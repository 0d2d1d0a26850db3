#include "shell/pages/DlgDump.h"

#include "framework/DataExchange.h"
#include "res/resource.h"
#include "shell/pages/PageWindowUi.h"

IMPLEMENT_DYNCREATE(CDlgDump, CFontablePage)

BEGIN_MESSAGE_MAP(CDlgDump, CFontablePage)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BROWSE_SOURCE, OnBrowseSource)
ON_BN_CLICKED(IDC_BROWSE_OUTPUT, OnBrowseOutput)
ON_BN_CLICKED(IDC_START, OnStart)
ON_BN_CLICKED(IDC_VIEW_SOURCE, OnViewFile)
ON_BN_CLICKED(IDC_VIEW_OUTPUT, OnViewOutput)
ON_MESSAGE(WM_FILE_DROPPED, OnFileDropped)
END_MESSAGE_MAP()

CDlgDump::CDlgDump() : CFontablePage(IDD_DUMP) {
    UseTabIcon(this, IDI_DUMP);
}

UINT CDlgDump::GetTemplateId() const {
    return IDD_DUMP;
}

void CDlgDump::DoDataExchange(CDataExchange* pDX) {
    CFontablePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OUTPUT, m_editResult);
    DDX_Control(pDX, IDC_DUMP_SOURCE, m_editSource);
    DDX_Text(pDX, IDC_DUMP_SOURCE, m_strSource);
    DDX_Text(pDX, IDC_OUTPUT, m_strResult);
}

BOOL CDlgDump::OnInitDialog() {
    CFontablePage::OnInitDialog();
    SetPageButtonIcons(this, IDC_VIEW_OUTPUT, IDC_VIEW_SOURCE);
    ReloadSettings();
    return TRUE;
}

void CDlgDump::OnDestroy() {
    UpdateData(TRUE);
    CFontablePage::OnDestroy();
}

void CDlgDump::SetSourceFile(LPCWSTR lpszPath) {
    UpdateData(TRUE);
    UseSourceFile(lpszPath);
    UpdateData(FALSE);
}

void CDlgDump::OnBrowseSource() {
    CString path;
    if (ChooseFile(this, TRUE, L".tif", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, TIFF_FILE_FILTER, &path))
        SetSourceFile(path);
}

void CDlgDump::OnBrowseOutput() {
    CString path;
    if (ChooseFile(this, FALSE, L".txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                   L"Text Files(*.txt)|*.txt|All Files(*.*)|*.*||", &path))
        SetPagePath(this, m_strResult, path);
}

void CDlgDump::OnStart() {
    RunPageAction(this, [this](CPageUi& ui) { Start(ui); });
}

void CDlgDump::OnViewFile() {
    RunPageAction(this, [this](CPageUi& ui) { ViewFile(ui, m_strSource); });
}

void CDlgDump::OnViewOutput() {
    RunPageAction(this, [this](CPageUi& ui) { ViewFile(ui, m_strResult); });
}

LRESULT CDlgDump::OnFileDropped(WPARAM wParam, LPARAM lParam) {
    LPCWSTR lpszPath = reinterpret_cast<LPCWSTR>(wParam);
    if (lpszPath == NULL || lpszPath[0] == L'\0')
        return 1;
    if (lParam == IDC_OUTPUT) {
        if (CheckFileInput(lpszPath, L".txt"))
            SetPagePath(this, m_strResult, lpszPath);
    } else if (lParam == IDC_DUMP_SOURCE || lParam == 0) {
        if (CheckFileInput(lpszPath, NULL))
            SetSourceFile(lpszPath);
    }
    return 1;
}
