/*
 * Ties the split page's controls to its job: the source is a TIFF file, the output a folder.
 */
#include "shell/pages/DlgSplit.h"

#include "framework/DataExchange.h"
#include "res/resource.h"

IMPLEMENT_DYNCREATE(CDlgSplit, CJobPage)

CDlgSplit::CDlgSplit()
    : CJobPageOf(IDD_SPLIT, IDI_SPLIT, IDC_VIEW_SOURCE, IDC_VIEW_OUTPUT, TRUE, &CSplitJob::UseSourceFile) {
    SetPathEdits({IDC_OUTPUT, PATH_FOLDER, &m_job.m_strOutputFolder}, {IDC_SOURCE, PATH_TIFF_FILE, &m_job.m_strSource});
}

void CDlgSplit::DoDataExchange(CDataExchange* pDX) {
    CJobPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SOURCE, m_job.m_strSource);
    DDX_Text(pDX, IDC_OUTPUT, m_job.m_strOutputFolder);
    DDX_Text(pDX, IDC_SPLIT_DIGITS, m_job.m_nDigits);
    // The mode is the entry's place in the list; -1 selects none.
    DDX_CBIndex(pDX, IDC_SPLIT_JPEG_MODE, m_job.m_nJpegMode);
}
