// The split page: every page of a multi-page TIFF to a file of its own. The window binds the
// controls to the values of CSplitJob and runs its actions.
#pragma once

#include "shell/controls/EllipsisStatic.h"
#include "shell/controls/FileDropEdit.h"
#include "shell/pages/FontablePage.h"
#include "shell/jobs/SplitJob.h"

class CDlgSplit : public CFontablePage, public CSplitJob {
    DECLARE_DYNCREATE(CDlgSplit)
public:
    CDlgSplit();

    UINT GetTemplateId() const override;
    void LoadSettings() override;
    // The file as the source and its path without extension as the output folder, shown at once.
    void SetSourceFile(LPCWSTR lpszPath);

    CFileDropEdit m_editOutput;
    CFileDropEdit m_editSource;
    CEllipsisStatic m_wndProgress;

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
