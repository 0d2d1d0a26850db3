// The dump page: a TIFF's directories written as text and opened. The window binds the controls to
// the values of CDumpJob and runs its actions.
#pragma once

#include "shell/jobs/DumpJob.h"
#include "shell/controls/FileDropEdit.h"
#include "shell/pages/FontablePage.h"

class CDlgDump : public CFontablePage, public CDumpJob {
    DECLARE_DYNCREATE(CDlgDump)
public:
    CDlgDump();

    UINT GetTemplateId() const override;
    // The file as the source and its path with ".txt" as the result, shown at once.
    void SetSourceFile(LPCWSTR lpszPath);

    CFileDropEdit m_editResult;
    CFileDropEdit m_editSource;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnDestroy();
    void OnBrowseSource();
    void OnBrowseOutput();
    void OnStart();
    void OnViewFile();
    void OnViewOutput();
    LRESULT OnFileDropped(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
