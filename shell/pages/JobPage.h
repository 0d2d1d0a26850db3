// Base of the three pages: a page that holds its job and does around it what every page does the
// same way. Its start-up gives the buttons their icons and loads the settings, its end saves them;
// the source is set with the paths the job proposes for it; the start button runs the job's
// action; and each of the two path edits (the output's and the source's) has its browse dialog,
// its view button and its checked drops (a drop on the sheet counts as one on the source's edit).
#pragma once

#include "shell/controls/EllipsisStatic.h"
#include "shell/controls/FileDropEdit.h"
#include "shell/jobs/PageUi.h"
#include "shell/pages/FontablePage.h"

class CJobPage : public CFontablePage {
    DECLARE_DYNAMIC(CJobPage)
public:
    // The source into the job, which proposes the other paths; what was typed in the other fields
    // stays, and the new paths show at once.
    void SetSource(LPCWSTR lpszPath);

    CFileDropEdit m_editOutput;
    CFileDropEdit m_editSource;
    CEllipsisStatic m_wndProgress;

protected:
    enum PathKind { PATH_FOLDER, PATH_TIFF_FILE, PATH_TEXT_FILE };
    // A path edit: its control, what it holds and the job's field it shows.
    struct PathEdit {
        int nControl;
        PathKind kind;
        CString* pField;
    };

    // The page's tab icon, its two view buttons, and whether its progress label shortens long paths.
    CJobPage(UINT nIDTemplate, UINT nTabIcon, int nViewButton, int nOtherViewButton, BOOL bPathProgress);
    void SetPathEdits(const PathEdit& output, const PathEdit& source);

    virtual void SaveSettings() = 0;
    virtual void UseSource(LPCWSTR lpszPath) = 0;
    virtual void Start(CPageUi& ui) = 0;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnDestroy();
    void OnBrowseSource();
    void OnBrowseOutput();
    void OnStart();
    void OnViewSource();
    void OnViewOutput();
    void OnViewLog();
    LRESULT OnFileDropped(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Runs the view action on the edit's path (a file or a folder).
    void View(const PathEdit& edit);

    int m_nViewButton;
    int m_nOtherViewButton;
    BOOL m_bPathProgress;
    PathEdit m_output = {};
    PathEdit m_source = {};
};

// The page base with its job as a member: the job's settings, source and action behind the page's
// shared steps. pfnUseSource is the job's way of taking a source (a folder or a file).
template <class Job> class CJobPageOf : public CJobPage {
public:
    Job m_job;

protected:
    typedef void (Job::*UseSourceFn)(LPCWSTR lpszPath);

    CJobPageOf(UINT nIDTemplate, UINT nTabIcon, int nViewButton, int nOtherViewButton, BOOL bPathProgress,
               UseSourceFn pfnUseSource)
        : CJobPage(nIDTemplate, nTabIcon, nViewButton, nOtherViewButton, bPathProgress), m_pfnUseSource(pfnUseSource) {}

    void LoadSettings() override { m_job.LoadSettings(); }
    void SaveSettings() override { m_job.SaveSettings(); }
    void UseSource(LPCWSTR lpszPath) override { (m_job.*m_pfnUseSource)(lpszPath); }
    void Start(CPageUi& ui) override { m_job.Start(ui); }

private:
    UseSourceFn m_pfnUseSource;
};
