// The merge page: a folder's TIFF (and chosen image) files into one multi-page TIFF or numbered
// parts. The window binds the controls to the values of its CMergeJob.
#pragma once

#include "shell/jobs/MergeJob.h"
#include "shell/pages/JobPage.h"

class CDlgMergeFile : public CJobPageOf<CMergeJob> {
    DECLARE_DYNCREATE(CDlgMergeFile)
public:
    CDlgMergeFile();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
