#include "shell/dialogs/AboutDlg.h"

#include "res/resource.h"

#include <wchar.h>

const WCHAR CAboutDlg::kMailTarget[] = L"mailto:varnolt@example.org";
const WCHAR CAboutDlg::kHomeTarget[] = L"https://varnolt.example.org/";
const WCHAR CAboutDlg::kLibraryTarget[] = L"https://libtiff.gitlab.io/libtiff/";

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* pParent) : CDialog(IDD_ABOUTBOX, pParent) {}

void CAboutDlg::DoDataExchange(CDataExchange* /*pDX*/) {}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_linkMail.SubclassDlgItem(IDC_ABOUT_MAIL, this);
    m_linkMail.SetTarget(kMailTarget);
    m_linkHome.SubclassDlgItem(IDC_ABOUT_HOME, this);
    m_linkHome.SetTarget(kHomeTarget);
    m_linkLibrary.SubclassDlgItem(IDC_ABOUT_LIBRARY, this);
    m_linkLibrary.SetTarget(kLibraryTarget);

    static const WCHAR kEdition[] = L" Unicode版";
    WCHAR szVersion[MAX_PATH];
    int nLength = ::GetDlgItemTextW(m_hWnd, IDC_ABOUT_VERSION, szVersion, MAX_PATH);
    if (static_cast<size_t>(nLength) + wcslen(kEdition) < MAX_PATH) {
        wcscat(szVersion, kEdition);
        SetDlgItemText(IDC_ABOUT_VERSION, szVersion);
    }
    return TRUE;
}
