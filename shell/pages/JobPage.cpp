#include "shell/pages/JobPage.h"

#include "framework/DataExchange.h"
#include "res/resource.h"
#include "services/ErrorLog.h"
#include "shell/dialogs/FolderBrowser.h"
#include "shell/dialogs/SingleFileSel.h"
#include "shell/pages/PageWindowUi.h"

IMPLEMENT_DYNAMIC(CJobPage, CFontablePage)

BEGIN_MESSAGE_MAP(CJobPage, CFontablePage)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BROWSE_SOURCE, OnBrowseSource)
ON_BN_CLICKED(IDC_BROWSE_OUTPUT, OnBrowseOutput)
ON_BN_CLICKED(IDC_START, OnStart)
ON_BN_CLICKED(IDC_VIEW_SOURCE, OnViewSource)
ON_BN_CLICKED(IDC_VIEW_OUTPUT, OnViewOutput)
ON_BN_CLICKED(IDC_VIEW_LOG, OnViewLog)
ON_MESSAGE(WM_FILE_DROPPED, OnFileDropped)
END_MESSAGE_MAP()

namespace {

// Moves the controls' values into the members (a refused field has shown its message and keeps
// its member), then runs the action with the page's window as its side.
template <typename Action> void RunPageAction(CWnd* pPage, Action action) {
    pPage->UpdateData(TRUE);
    CPageWindowUi ui(pPage);
    action(ui);
}

// Takes the path into the member between an exchange in and an exchange out, so that what was
// typed in the other fields stays.
void SetPagePath(CWnd* pPage, CString& member, LPCWSTR lpszPath) {
    pPage->UpdateData(TRUE);
    member = lpszPath;
    pPage->UpdateData(FALSE);
}

// The file dialog of the pages (title "选择文件", no initial name), and the folder dialog from the
// initial folder; TRUE with the chosen path after OK.
BOOL ChooseFile(CWnd* pPage, BOOL bOpen, LPCWSTR lpszDefExt, DWORD dwFlags, LPCWSTR lpszFilter, CString* pPath) {
    CSingleFileSel dialog(bOpen, lpszDefExt, NULL, dwFlags, lpszFilter, pPage);
    dialog.m_ofn.lpstrTitle = L"选择文件";
    if (dialog.DoModal() != IDOK)
        return FALSE;
    *pPath = dialog.GetPathName();
    return TRUE;
}

BOOL ChooseFolder(CWnd* pPage, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder, BOOL bNoNewFolderButton, CString* pPath) {
    // The dialog keeps the pointer, not a copy, until it has ended.
    WCHAR szInitial[MAX_PATH];
    lstrcpynW(szInitial, lpszInitialFolder, MAX_PATH);
    CFolderBrowser dialog(L"选择存放 TIFF 文件的文件夹", lpszPrompt, szInitial, pPage, FALSE, NULL, bNoNewFolderButton);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    *pPath = dialog.GetPath();
    return TRUE;
}

// The extension a dropped file must have (NULL: a TIFF file), and the file dialogs' default
// extension and filter.
struct FileKind {
    LPCWSTR lpszDropExtension;
    LPCWSTR lpszDefExt;
    LPCWSTR lpszFilter;
};

const FileKind& KindOfFile(BOOL bText) {
    static const FileKind tiff = {NULL, L".tif", L"TIFF Files(*.tif;*.tiff)|*.tif;*.tiff|All Files(*.*)|*.*||"};
    static const FileKind text = {L".txt", L".txt", L"Text Files(*.txt)|*.txt|All Files(*.*)|*.*||"};
    return bText ? text : tiff;
}

// The browse icon on the buttons 1036 and 1037 and the view icon on the two view buttons given.
void SetPageButtonIcons(CWnd* pPage, int nViewButton, int nOtherViewButton) {
    const struct {
        int nID;
        HICON hIcon;
    } buttons[] = {{IDC_BROWSE_SOURCE, GetBrowseIcon()},
                   {IDC_BROWSE_OUTPUT, GetBrowseIcon()},
                   {nViewButton, GetViewIcon()},
                   {nOtherViewButton, GetViewIcon()}};
    for (const auto& button : buttons)
        pPage->SendDlgItemMessage(button.nID, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(button.hIcon));
}

} // namespace

CJobPage::CJobPage(UINT nIDTemplate, UINT nTabIcon, int nViewButton, int nOtherViewButton, BOOL bPathProgress)
    : CFontablePage(nIDTemplate), m_wndProgress(DT_VCENTER | DT_NOPREFIX, FALSE), m_nViewButton(nViewButton),
      m_nOtherViewButton(nOtherViewButton), m_bPathProgress(bPathProgress) {
    // The tab shows the page's icon.
    m_psp.dwFlags |= PSP_USEHICON;
    m_psp.hIcon = LoadPageIcon(nTabIcon);
}

void CJobPage::SetPathEdits(const PathEdit& output, const PathEdit& source) {
    m_output = output;
    m_source = source;
}

void CJobPage::DoDataExchange(CDataExchange* pDX) {
    CFontablePage::DoDataExchange(pDX);
    DDX_Control(pDX, m_output.nControl, m_editOutput);
    DDX_Control(pDX, m_source.nControl, m_editSource);
}

BOOL CJobPage::OnInitDialog() {
    CFontablePage::OnInitDialog();
    SetPageButtonIcons(this, m_nViewButton, m_nOtherViewButton);
    if (m_bPathProgress) {
        m_wndProgress.SubclassDlgItem(IDC_PROGRESS, this);
        m_wndProgress.m_bPathEllipsis = TRUE;
    }
    ReloadSettings();
    return TRUE;
}

void CJobPage::OnDestroy() {
    UpdateData(TRUE);
    SaveSettings();
    CFontablePage::OnDestroy();
}

void CJobPage::SetSource(LPCWSTR lpszPath) {
    UpdateData(TRUE);
    UseSource(lpszPath);
    UpdateData(FALSE);
}

// A source folder holds its files already: its dialog offers no new folder.
void CJobPage::OnBrowseSource() {
    CString path;
    if (m_source.kind == PATH_FOLDER) {
        UpdateData(TRUE);
        if (ChooseFolder(this, L"请选择源文件夹：", *m_source.pField, TRUE, &path))
            SetSource(path);
    } else {
        const FileKind& file = KindOfFile(m_source.kind == PATH_TEXT_FILE);
        if (ChooseFile(this, TRUE, file.lpszDefExt, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, file.lpszFilter, &path))
            SetSource(path);
    }
}

void CJobPage::OnBrowseOutput() {
    CString path;
    if (m_output.kind == PATH_FOLDER) {
        UpdateData(TRUE);
        if (ChooseFolder(this, L"请选择文件夹：", *m_output.pField, FALSE, &path)) {
            *m_output.pField = path;
            UpdateData(FALSE);
        }
    } else {
        const FileKind& file = KindOfFile(m_output.kind == PATH_TEXT_FILE);
        if (ChooseFile(this, FALSE, file.lpszDefExt, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, file.lpszFilter, &path))
            SetPagePath(this, *m_output.pField, path);
    }
}

void CJobPage::OnStart() {
    RunPageAction(this, [this](CPageUi& ui) { Start(ui); });
}

void CJobPage::View(const PathEdit& edit) {
    RunPageAction(this, [&edit](CPageUi& ui) {
        if (edit.kind == PATH_FOLDER)
            ViewFolder(ui, *edit.pField);
        else
            ViewFile(ui, *edit.pField);
    });
}

void CJobPage::OnViewSource() {
    View(m_source);
}

void CJobPage::OnViewOutput() {
    View(m_output);
}

void CJobPage::OnViewLog() {
    ViewErrorLog();
}

LRESULT CJobPage::OnFileDropped(WPARAM wParam, LPARAM lParam) {
    LPCWSTR lpszPath = reinterpret_cast<LPCWSTR>(wParam);
    if (lpszPath == NULL || lpszPath[0] == L'\0')
        return 1;
    const BOOL bSource = lParam == m_source.nControl || lParam == 0;
    if (lParam != m_output.nControl && !bSource)
        return 1;
    const PathEdit& edit = bSource ? m_source : m_output;
    const BOOL bAccepted = edit.kind == PATH_FOLDER
                               ? CheckFolderInput(lpszPath)
                               : CheckFileInput(lpszPath, KindOfFile(edit.kind == PATH_TEXT_FILE).lpszDropExtension);
    if (bAccepted && bSource)
        SetSource(lpszPath);
    else if (bAccepted)
        SetPagePath(this, *edit.pField, lpszPath);
    return 1;
}
