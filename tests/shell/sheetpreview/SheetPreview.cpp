// The program's main sheet to look at with scripts/screenshot.sh, opened as a user would find it:
//   SheetPreview.exe page N    the sheet showing page N (0 merge, 1 split, 2 dump)
//   SheetPreview.exe about     the sheet with its about box open
//   SheetPreview.exe display   the sheet with its page-visibility dialog open
// It keeps its settings beside itself, as the program does.
#include "res/resource.h"
#include "shell/app/MainSheet.h"
#include "shell/app/VarnoltApp.h"

namespace {

// The main sheet that, once it is up, turns to a page or presses one of its buttons.
class CPreviewSheet : public CMainSheet {
public:
    CPreviewSheet(UINT nPage, UINT nCommand) : CMainSheet(L"Varnolt"), m_nPage(nPage), m_nCommand(nCommand) {}
    BOOL OnInitDialog() override {
        BOOL bResult = CMainSheet::OnInitDialog();
        if (m_nPage != 0)
            PostMessage(PSM_SETCURSEL, m_nPage);
        if (m_nCommand != 0)
            PostMessage(WM_COMMAND, m_nCommand);
        return bResult;
    }

private:
    UINT m_nPage;
    UINT m_nCommand;
};

class CPreviewApp : public CVarnoltApp {
public:
    BOOL InitInstance() override {
        CString mode = m_lpCmdLine != NULL ? m_lpCmdLine : L"";
        mode.Trim();
        UINT nPage = mode.Left(5) == L"page " ? static_cast<UINT>(_wtoi(mode.Mid(5))) : 0;
        UINT nCommand = mode == L"about" ? ID_APPLY_NOW : mode == L"display" ? ID_DISPLAY_SETTINGS : 0;
        PrepareSettingsAndLog();
        LoadButtonIcons();
        RunMainSheet(new CPreviewSheet(nPage, nCommand));
        return FALSE;
    }
};

CPreviewApp s_app;

} // namespace
