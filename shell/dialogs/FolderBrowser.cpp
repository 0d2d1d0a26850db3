#include "shell/dialogs/FolderBrowser.h"

#include "framework/MessageBox.h"
#include "shell/dialogs/LegacyFolderBrowser.h"
#include "shell/dialogs/NewFolderBrowser.h"

#include <io.h>
#include <shlwapi.h>

#include <cwchar>

DWORD QueryDllVersion(LPCWSTR lpszDllName) {
    HMODULE hModule = ::LoadLibraryW(lpszDllName);
    if (hModule == NULL)
        return 0;
    DWORD dwVersion = 0;
    DLLGETVERSIONPROC pfnGetVersion =
        reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(::GetProcAddress(hModule, "DllGetVersion")));
    if (pfnGetVersion != NULL) {
        DLLVERSIONINFO info = {};
        info.cbSize = sizeof(info);
        if (SUCCEEDED(pfnGetVersion(&info)))
            dwVersion = ((info.dwMajorVersion & 0xFFFF) << 16) | (info.dwMinorVersion & 0xFFFF);
    }
    ::FreeLibrary(hModule);
    return dwVersion;
}

BOOL IsValidFolderName(LPCWSTR lpszName, int nLength) {
    if (nLength <= 0)
        return FALSE;
    auto isEdge = [](wchar_t ch) { return ch == L'\t' || ch == L' ' || ch == L'.'; };
    if (isEdge(lpszName[0]) || isEdge(lpszName[nLength - 1]))
        return FALSE;
    for (int i = 0; i < nLength; ++i) {
        if (wcschr(L"\"*/:<>?\\|", lpszName[i]) != NULL)
            return FALSE;
    }
    return TRUE;
}

int CheckFolderPathSyntax(LPCWSTR lpszPath) {
    size_t nLength = wcslen(lpszPath);
    if (nLength < 3)
        return 1;
    wchar_t drive = lpszPath[0];
    bool bLetter = (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
    if (!bLetter || lpszPath[1] != L':' || lpszPath[2] != L'\\')
        return 1;
    if (nLength == 3)
        return 0;
    // Every piece between backslashes is a folder name; an empty piece (two backslashes in a row,
    // or one at the end) is not.
    for (LPCWSTR pName = lpszPath + 3;;) {
        LPCWSTR pEnd = wcschr(pName, L'\\');
        int nName = static_cast<int>(pEnd != NULL ? pEnd - pName : wcslen(pName));
        if (!IsValidFolderName(pName, nName))
            return 1;
        if (pEnd == NULL)
            return 0;
        pName = pEnd + 1;
    }
}

int ValidateTypedFolder(LPCWSTR lpszPath) {
    if (_waccess(lpszPath, 0) == 0 && CheckFolderPathSyntax(lpszPath) == 0)
        return 0;
    CString message;
    message.Format(L"您所指定的文件夹\n\n%s\n\n无效。请重新指定。", lpszPath);
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

CFolderBrowserImpl::CFolderBrowserImpl(LPCWSTR lpszCaption, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder,
                                       CWnd* pParentWnd, UINT ulFlags)
    : m_lpszCaption(lpszCaption), m_lpszInitialFolder(lpszInitialFolder != NULL ? lpszInitialFolder : L""), m_bi(),
      m_pOwner(CWnd::GetSafeOwner(pParentWnd)) {
    m_bi.hwndOwner = m_pOwner != NULL ? m_pOwner->m_hWnd : NULL;
    m_bi.pidlRoot = NULL;
    m_bi.pszDisplayName = m_szDisplayName;
    m_bi.lpszTitle = lpszPrompt;
    m_bi.ulFlags = ulFlags;
}

int CFolderBrowserImpl::RunShellDialog(BFFCALLBACK pfnCallback) {
    IMalloc* pMalloc = NULL;
    if (FAILED(::SHGetMalloc(&pMalloc)) || pMalloc == NULL)
        return -1;
    m_bAccepted = FALSE;
    m_hDialog = NULL;
    m_bi.lpfn = pfnCallback;
    m_bi.lParam = reinterpret_cast<LPARAM>(this);
    LPITEMIDLIST pidl = ::SHBrowseForFolderW(&m_bi);
    if (pidl != NULL)
        pMalloc->Free(pidl);
    pMalloc->Release();
    m_hDialog = NULL;
    return m_bAccepted ? IDOK : -1;
}

void CFolderBrowserImpl::NoteDialog(HWND hDialog) {
    m_hDialog = hDialog;
    if (m_lpszCaption != NULL)
        ::SetWindowTextW(hDialog, m_lpszCaption);
}

CString CFolderBrowserImpl::FollowSelection(LPCITEMIDLIST pidl) {
    WCHAR szPath[MAX_PATH] = L"";
    if (pidl == NULL || !::SHGetPathFromIDListW(pidl, szPath) || szPath[1] != L':')
        szPath[0] = L'\0';
    ::SendMessageW(m_hDialog, BFFM_ENABLEOK, 0, szPath[0] != L'\0');
    return szPath;
}

HWND CFolderBrowserImpl::EditBox() const {
    HWND hEdit = ::GetDlgItem(m_hDialog, IDC_BROWSE_EDIT);
    WCHAR szClass[16] = L"";
    if (hEdit != NULL && ::GetClassNameW(hEdit, szClass, 16) && ::lstrcmpiW(szClass, L"Edit") == 0)
        return hEdit;
    return ::FindWindowExW(m_hDialog, NULL, L"Edit", NULL);
}

CRect CFolderBrowserImpl::ChildClientRect(HWND hChild) const {
    CRect rect;
    ::GetWindowRect(hChild, &rect);
    ::MapWindowPoints(NULL, m_hDialog, reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

void CFolderBrowserImpl::OnOK() {
    HWND hEdit = EditBox();
    m_szPath[0] = L'\0';
    if (hEdit != NULL)
        ::GetWindowTextW(hEdit, m_szPath, MAX_PATH);
    if (ValidateTypedFolder(m_szPath) != 0) {
        if (hEdit != NULL)
            ::SetFocus(hEdit);
        return;
    }
    m_bAccepted = TRUE;
    ::EndDialog(m_hDialog, IDOK);
}

CFolderBrowser::CFolderBrowser(LPCWSTR lpszCaption, LPCWSTR lpszPrompt, LPCWSTR lpszInitialFolder, CWnd* pParentWnd,
                               BOOL, LPCITEMIDLIST, BOOL bNoNewFolderButton)
    : m_bNewStyle(QueryDllVersion(L"Shell32.dll") >= 0x50000) {
    if (m_bNewStyle)
        m_pImpl = new CNewFolderBrowser(lpszCaption, lpszPrompt, lpszInitialFolder, pParentWnd, bNoNewFolderButton);
    else
        m_pImpl = new CLegacyFolderBrowser(lpszCaption, lpszPrompt, lpszInitialFolder, pParentWnd);
}

CFolderBrowser::~CFolderBrowser() {
    delete m_pImpl;
}
