#include "shell/pages/DlgDump.h"

#include "framework/DataExchange.h"
#include "res/resource.h"

IMPLEMENT_DYNCREATE(CDlgDump, CJobPage)

// The dump's progress texts are short: its label stays the template's own.
CDlgDump::CDlgDump()
    : CJobPageOf(IDD_DUMP, IDI_DUMP, IDC_VIEW_OUTPUT, IDC_VIEW_SOURCE, FALSE, &CDumpJob::UseSourceFile) {
    SetPathEdits({IDC_OUTPUT, PATH_TEXT_FILE, &m_job.m_strResult},
                 {IDC_DUMP_SOURCE, PATH_TIFF_FILE, &m_job.m_strSource});
}

void CDlgDump::DoDataExchange(CDataExchange* pDX) {
    CJobPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DUMP_SOURCE, m_job.m_strSource);
    DDX_Text(pDX, IDC_OUTPUT, m_job.m_strResult);
}
