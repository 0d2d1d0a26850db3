/*
 * Gives the merge page its template, icon and view buttons, and ties its path edits and options to
 * the job: the source is a folder, the output a TIFF file.
 */
#include "shell/pages/DlgMergeFile.h"

#include "framework/DataExchange.h"
#include "res/resource.h"

IMPLEMENT_DYNCREATE(CDlgMergeFile, CJobPage)

CDlgMergeFile::CDlgMergeFile()
    : CJobPageOf(IDD_MERGE, IDI_MERGE, IDC_VIEW_OUTPUT, IDC_VIEW_LOG, TRUE, &CMergeJob::UseSourceFolder) {
    SetPathEdits({IDC_OUTPUT, PATH_TIFF_FILE, &m_job.m_strOutput}, {IDC_SOURCE, PATH_FOLDER, &m_job.m_strSource});
}

void CDlgMergeFile::DoDataExchange(CDataExchange* pDX) {
    // The base attaches the two path edits by the control IDs that the constructor stored through
    // SetPathEdits.
    CJobPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_OUTPUT, m_job.m_strOutput);
    DDX_CBIndex(pDX, IDC_SORT_MODE, m_job.m_nSortMode);
    DDX_Text(pDX, IDC_SOURCE, m_job.m_strSource);
    DDX_Check(pDX, IDC_LIMIT_FILES, m_job.m_bLimitFiles);
    DDX_Text(pDX, IDC_FILES_PER_PART, m_job.m_nFilesPerPart);
    DDX_Check(pDX, IDC_ADD_JPG, m_job.m_bAddJpg);
    DDX_Check(pDX, IDC_ADD_BMP, m_job.m_bAddBmp);
    DDX_Check(pDX, IDC_ADD_PNG, m_job.m_bAddPng);
    DDX_Check(pDX, IDC_ADD_GIF, m_job.m_bAddGif);
}
