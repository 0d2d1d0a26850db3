/*
 * Runs property sheets by handing comctl32 an array of page records and tying the resulting
 * windows back to C++ objects. CreateSheet copies each page's m_psp into the array, lets the page
 * prepare its entry, and opens the sheet; PageDlgProc later finds the page object through the
 * record's lParam. Notifications reach OnNotify, which calls the page's virtuals and turns their
 * answers into result codes. Pages are held by pointer and are not deleted here, so they must
 * outlive the sheet's use of them.
 */
#include "framework/PropertySheet.h"

#include "framework/DialogTemplate.h"
#include "framework/WinApp.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

namespace {

// The font comctl32's property sheet declares; the framework's page preparation gives it to pages.
const wchar_t kSheetFontFace[] = L"MS Shell Dlg";
const WORD kSheetFontSize = 8;

// A page's dialog procedure: attaches the page (PROPSHEETPAGE.lParam) at WM_INITDIALOG.
INT_PTR CALLBACK PageDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG || CWnd::FromHandlePermanent(hWnd) != NULL)
        return FALSE;
    // For a property page, lParam of WM_INITDIALOG points to the page's record, not to the page
    // object, so the object is one step further on.
    const PROPSHEETPAGEW* pRecord = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    CPropertyPage* pPage = pRecord != NULL ? reinterpret_cast<CPropertyPage*>(pRecord->lParam) : NULL;
    if (pPage == NULL || !pPage->SubclassWindow(hWnd))
        return TRUE;
    return AfxCallWndProc(pPage, hWnd, message, wParam, lParam);
}

} // namespace

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate), m_psp() {
    m_psp.dwSize = sizeof(m_psp);
    m_psp.dwFlags = PSP_DEFAULT;
    if (AfxHelpEnabled())
        m_psp.dwFlags |= PSP_HASHELP;
    m_psp.hInstance = ::GetModuleHandleW(NULL);
    m_psp.pszTemplate = MAKEINTRESOURCEW(nIDTemplate);
    m_psp.pfnDlgProc = &PageDlgProc;
    // PageDlgProc gets the object back from this value, so every copy of the record must keep it.
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    if (nIDCaption != 0 && m_strCaption.LoadString(nIDCaption)) {
        // The title points into m_strCaption's own buffer, so that string must stay unchanged
        // while the record is in use.
        m_psp.pszTitle = m_strCaption;
        m_psp.dwFlags |= PSP_USETITLE;
    }
}

CPropertyPage::~CPropertyPage() {
    FreePageTemplateCopy();
}

void CPropertyPage::SetModified(BOOL bChanged) {
    HWND hSheet = ::GetParent(m_hWnd);
    if (m_hWnd == NULL || hSheet == NULL)
        return;
    ::SendMessageW(hSheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CPropertyPage::OnSetActive() {
    // The first activation follows OnInitDialog, which has moved the members in already.
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    // A failed exchange gives FALSE, which OnNotify turns into a refusal to leave the page.
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
    // OnOK does nothing in this class; the call gives a derived page's override its turn when
    // changes are applied.
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() {
    OnCancel();
}

BOOL CPropertyPage::OnQueryCancel() {
    return TRUE;
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    // Notifications from the page's own controls come through here too; only those sent by the
    // parent sheet carry PSN_ codes.
    if (pHeader == NULL || pHeader->hwndFrom != ::GetParent(m_hWnd))
        return CDialog::OnNotify(wParam, lParam, pResult);
    LRESULT result;
    switch (pHeader->code) {
    case PSN_SETACTIVE:
        // Each code has its own way of saying no: -1 refuses activation, whereas for
        // PSN_KILLACTIVE and PSN_QUERYCANCEL it is TRUE. OnKillActive returning FALSE thus becomes
        // TRUE and the page stays.
        result = OnSetActive() ? 0 : -1;
        break;
    case PSN_KILLACTIVE:
        result = OnKillActive() ? FALSE : TRUE;
        break;
    case PSN_APPLY:
        // A refusal keeps the sheet open with the current page still showing.
        result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        break;
    case PSN_RESET:
        OnReset();
        result = 0;
        break;
    case PSN_QUERYCANCEL:
        result = OnQueryCancel() ? FALSE : TRUE;
        break;
    case PSN_HELP:
        // Help becomes an ordinary ID_HELP command to the page, so it can be handled like a menu
        // command.
        SendMessage(WM_COMMAND, ID_HELP);
        result = 0;
        break;
    default:
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
    // The sheet reads the answer as the message's result; DWLP_MSGRESULT carries it as well.
    ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
    *pResult = result;
    return TRUE;
}

LPCDLGTEMPLATEW CPropertyPage::FindPageTemplate(const PROPSHEETPAGEW& psp, DWORD* pnSize) {
    *pnSize = 0;
    // The size stays 0, which tells PreProcessPageTemplate that the template cannot be copied.
    if (psp.dwFlags & PSP_DLGINDIRECT)
        return psp.pResource;
    HRSRC hResource = ::FindResourceW(psp.hInstance, psp.pszTemplate, MAKEINTRESOURCEW(5)); // RT_DIALOG
    if (hResource == NULL)
        return NULL;
    HGLOBAL hTemplate = ::LoadResource(psp.hInstance, hResource);
    if (hTemplate == NULL)
        return NULL;
    *pnSize = ::SizeofResource(psp.hInstance, hResource);
    // The pointer refers to the module's own resource memory, so the caller must neither change
    // nor free it.
    return static_cast<LPCDLGTEMPLATEW>(::LockResource(hTemplate));
}

void CPropertyPage::FreePageTemplateCopy() {
    if (m_hTemplateCopy != NULL) {
        ::GlobalFree(m_hTemplateCopy);
        m_hTemplateCopy = NULL;
    }
}

// Works on the sheet's entry and leaves m_psp alone, so a page shown again starts from its
// original template instead of from an earlier copy.
void CPropertyPage::PreProcessPageTemplate(PROPSHEETPAGEW& psp, BOOL) {
    DWORD nSize = 0;
    LPCDLGTEMPLATEW pTemplate = FindPageTemplate(psp, &nSize);
    FreePageTemplateCopy();
    if (pTemplate == NULL || nSize == 0)
        return; // a template given in memory keeps its font
    m_hTemplateCopy = AfxCopyDialogTemplateWithFont(pTemplate, nSize, kSheetFontFace, kSheetFontSize);
    // If the copy fails, the entry still names the resource and the page opens with the template's
    // own font.
    if (m_hTemplateCopy != NULL) {
        // pResource shares its storage with pszTemplate, and PSP_DLGINDIRECT decides how it is
        // read, so both must change together. The memory belongs to the page and must last until
        // comctl32 has finished with the entry.
        psp.pResource = static_cast<LPCDLGTEMPLATEW>(m_hTemplateCopy);
        psp.dwFlags |= PSP_DLGINDIRECT;
    }
}

CPropertySheet::CPropertySheet(LPCWSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_psh(), m_pParentWnd(pParentWnd), m_strCaption(pszCaption) {
    AfxInitCommonControls();
    m_psh.dwSize = sizeof(m_psh);
    m_psh.dwFlags = PSH_PROPSHEETPAGE;
    if (AfxHelpEnabled())
        m_psh.dwFlags |= PSH_HASHELP;
    m_psh.hInstance = ::GetModuleHandleW(NULL);
    m_psh.pszCaption = m_strCaption;
    m_psh.nStartPage = iSelectPage;
}

CPropertySheet::~CPropertySheet() {
    if (m_hWnd != NULL)
        DestroyWindow();
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (pPage == NULL)
        return;
    m_pages.push_back(pPage);
    if (m_hWnd == NULL)
        return;
    // A page added to a sheet that is on the screen goes straight in.
    PROPSHEETPAGEW psp = pPage->m_psp;
    pPage->PreProcessPageTemplate(psp, FALSE);
    // comctl32 makes its own copy of the record, so the local one may go out of scope.
    HPROPSHEETPAGE hPage = ::CreatePropertySheetPageW(&psp);
    // The handle belongs to this code until the sheet accepts it. On failure both the handle and
    // the list entry are undone, which keeps m_pages in step with the tabs.
    if (hPage == NULL || !SendMessage(PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(hPage))) {
        if (hPage != NULL)
            ::DestroyPropertySheetPage(hPage);
        m_pages.pop_back();
    }
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    if (nPage < 0 || nPage >= GetPageCount())
        return NULL;
    return m_pages[static_cast<size_t>(nPage)];
}

int CPropertySheet::GetPageIndex(const CPropertyPage* pPage) const {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == pPage)
            return static_cast<int>(i);
    }
    return -1;
}

int CPropertySheet::GetActiveIndex() const {
    // Before the window exists, the page it would start on counts as active.
    if (m_hWnd == NULL)
        return static_cast<int>(m_psh.nStartPage);
    HWND hPage = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
    return static_cast<int>(SendMessage(PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(hPage)));
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    if (m_hWnd != NULL) {
        HWND hPage = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
        for (CPropertyPage* pPage : m_pages) {
            // Matching by window finds the page without relying on its index. A page without a
            // window has a NULL handle, hence the test of hPage.
            if (pPage->m_hWnd == hPage && hPage != NULL)
                return pPage;
        }
    }
    return GetPage(GetActiveIndex());
}

BOOL CPropertySheet::SetActivePage(int nPage) {
    // This also catches the -1 that GetPageIndex gives for a page not in the sheet.
    if (nPage < 0 || nPage >= GetPageCount())
        return FALSE;
    if (m_hWnd == NULL) {
        // Without a window the choice is only remembered, for CreateSheet to use.
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(nPage)));
}

CTabCtrl* CPropertySheet::GetTabControl() const {
    if (m_hWnd == NULL)
        return NULL;
    return FromHandleAs<CTabCtrl>(reinterpret_cast<HWND>(SendMessage(PSM_GETTABCONTROL)));
}

void CPropertySheet::SetTitle(LPCWSTR lpszText) {
    m_strCaption = lpszText;
    // Assigning may move the text, so the header's pointer is taken afresh.
    m_psh.pszCaption = m_strCaption;
    if (m_hWnd != NULL)
        SendMessage(PSM_SETTITLEW, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(m_strCaption)));
}

BYTE* CPropertySheet::AllocPageArray(UINT nRecordSize) {
    // Three pages with records of 100 bytes give 300 zero bytes. Assigning may move the storage,
    // so pointers from an earlier call are no longer valid.
    m_pageArray.assign(m_pages.size() * nRecordSize, 0);
    m_psh.ppsp = reinterpret_cast<LPCPROPSHEETPAGEW>(m_pageArray.data());
    m_psh.nPages = static_cast<UINT>(m_pages.size());
    return m_pageArray.data();
}

void CPropertySheet::BuildPropPageArray() {
    const UINT nRecordSize = sizeof(PROPSHEETPAGEW);
    BYTE* pArray = AllocPageArray(nRecordSize);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        PROPSHEETPAGEW* pRecord = reinterpret_cast<PROPSHEETPAGEW*>(pArray + i * nRecordSize);
        *pRecord = m_pages[i]->m_psp;
        // Preparation comes after the copy because it edits the entry in place; the other way
        // round, the copy would wipe out the changes.
        m_pages[i]->PreProcessPageTemplate(*pRecord, FALSE);
    }
}

BOOL CPropertySheet::CreateSheet(HWND hOwner) {
    // One object serves one window at a time, and a sheet needs at least one page.
    if (m_hWnd != NULL || m_pages.empty())
        return FALSE;
    BuildPropPageArray();
    // PSH_MODELESS makes PropertySheetW return the window at once instead of waiting for the user;
    // DoModal relies on this to run its own loop.
    m_psh.dwFlags |= PSH_PROPSHEETPAGE | PSH_MODELESS;
    m_psh.hwndParent = hOwner;
    // With three pages, a start page of 5 falls back to 0.
    if (m_psh.nStartPage >= m_psh.nPages)
        m_psh.nStartPage = 0;
    // Must be in place before PropertySheetW, because m_hWnd is expected to be the new window by
    // the time that call returns.
    CWndCreateHook hook(this);
    if (!hook.Installed())
        return FALSE;
    HWND hWnd = reinterpret_cast<HWND>(::PropertySheetW(&m_psh));
    // PropertySheetW reports failure as -1. A window that is not the one attached to this object
    // is also treated as failure.
    if (hWnd == NULL || hWnd == reinterpret_cast<HWND>(-1) || m_hWnd != hWnd) {
        if (m_hWnd != NULL)
            UnsubclassWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd) {
    m_pParentWnd = pParentWnd;
    CWnd* pOwner = GetSafeOwner(pParentWnd);
    if (!CreateSheet(pOwner != NULL ? pOwner->m_hWnd : NULL))
        return FALSE;
    if (!IsWindowVisible())
        ShowWindow(SW_SHOWNORMAL);
    return TRUE;
}

INT_PTR CPropertySheet::DoModal() {
    HWND hOwner = BeginModalOwner(m_pParentWnd);
    // Stays -1 if the sheet cannot be made, so callers can tell that from a cancel.
    m_nModalResult = -1;
    if (CreateSheet(hOwner)) {
        if (!IsWindowVisible())
            ShowWindow(SW_SHOWNORMAL);
        RunModalLoop();
        // Asked once the loop has ended, when the outcome is settled. Any positive result counts
        // as IDOK, zero or less as IDCANCEL.
        LRESULT result = SendMessage(PSM_GETRESULT);
        m_nModalResult = result > 0 ? IDOK : IDCANCEL;
    }
    // Runs even when creation failed, to match BeginModalOwner.
    EndModalOwner();
    return m_nModalResult;
}

BOOL CPropertySheet::ContinueModal() {
    if (!CWnd::ContinueModal())
        return FALSE;
    // comctl32 lets a modeless sheet go by dropping its current page (OK, Cancel, close box).
    return m_hWnd != NULL && SendMessage(PSM_GETCURRENTPAGEHWND) != 0;
}

LRESULT CPropertySheet::HandleInitDialog(WPARAM, LPARAM) {
    return OnInitDialog();
}

BOOL CPropertySheet::OnInitDialog() {
    // Default() passes the message on to comctl32, so an override should call this first and touch
    // the pages afterwards.
    return static_cast<BOOL>(Default());
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg) {
    if (m_hWnd == NULL)
        return FALSE;
    // The sheet does its own keyboard handling, such as Ctrl+Tab between pages. TRUE means the
    // message has been dealt with and must not be dispatched again.
    return static_cast<BOOL>(SendMessage(PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(pMsg)));
}
