// The dump page: a TIFF's directories written as text and opened. The window binds the controls to
// the values of its CDumpJob.
#pragma once

#include "shell/jobs/DumpJob.h"
#include "shell/pages/JobPage.h"

class CDlgDump : public CJobPageOf<CDumpJob> {
    DECLARE_DYNCREATE(CDlgDump)
public:
    CDlgDump();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
