// The split page: every page of a multi-page TIFF to a file of its own. The window binds the
// controls to the values of its CSplitJob.
#pragma once

#include "shell/jobs/SplitJob.h"
#include "shell/pages/JobPage.h"

class CDlgSplit : public CJobPageOf<CSplitJob> {
    DECLARE_DYNCREATE(CDlgSplit)
public:
    CDlgSplit();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
