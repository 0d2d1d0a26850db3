// The merge page: a folder's TIFF (and chosen image) files into one multi-page TIFF or numbered
// parts. The window binds the controls to the values of CMergeJob and runs its actions.
#pragma once

#include "shell/controls/EllipsisStatic.h"
#include "shell/controls/FileDropEdit.h"
#include "shell/pages/FontablePage.h"
#include "shell/jobs/MergeJob.h"

class CDlgMergeFile : public CFontablePage, public CMergeJob {
    DECLARE_DYNCREATE(CDlgMergeFile)
public:
    CDlgMergeFile();

    UINT GetTemplateId() const override;
    void LoadSettings() override;
    // The folder as the source and the folder's name plus ".tif" as the output, shown at once.
    void SetSourceFolder(LPCWSTR lpszFolder);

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
    void OnViewLog();
    LRESULT OnFileDropped(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};
