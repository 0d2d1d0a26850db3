// The about box: name and version, the author, links to the project's e-mail address and home
// page, and thanks with a link to the TIFF library's site.
#pragma once

#include "framework/Dialog.h"
#include "shell/controls/LinkStatic.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* pParent = NULL);
    ~CAboutDlg() override = default;

    BOOL OnInitDialog() override;

    // The links' targets.
    static const WCHAR kMailTarget[];
    static const WCHAR kHomeTarget[];
    static const WCHAR kLibraryTarget[];

    CLinkStatic m_linkMail;
    CLinkStatic m_linkHome;
    CLinkStatic m_linkLibrary;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
