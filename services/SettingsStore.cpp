/*
 * Caches integer settings in memory and mirrors them in an .ini file named after the executable.
 * InitSettings must run first: it works out the path, binds it to g_ParaBlock and reads the stored
 * values. GetSetting then fetches a value within the caller's range, and SetSetting stores a
 * change in memory and in the file. The value -1 marks a setting that is not set, and the lock in
 * CParaBlock guards the values.
 */
#include "services/SettingsStore.h"

#include "framework/MessageBox.h"
#include "services/FileHelpers.h"
#include "services/InitOrder.h"

#include <shlwapi.h>

WCHAR g_szIniPath[MAX_PATH];
CParaBlock g_ParaBlock VARNOLT_INIT_SETTINGS_STORE;

IMPLEMENT_DYNCREATE(CParaBlock, CObject)

namespace {

// Shares its index with m_nValues, so both must keep the same order. Renaming a key loses the
// value that existing files hold under the old name.
const LPCWSTR kKeys[PARA_COUNT] = {
    L"PARA_MERGE_SORT",    L"PARA_MERGE_LIMIT_PAGE", L"PARA_MERGE_LIMIT_PAGE_N",
    L"PARA_MERGE_ADD_JPG", L"PARA_MERGE_ADD_BMP",    L"PARA_MERGE_ADD_PNG",
    L"PARA_MERGE_ADD_GIF", L"PARA_SPLIT_DIGITS",     L"PARA_SPLIT_JPG2JPG",
};

bool IsValidIndex(int nIndex) {
    return nIndex >= 0 && nIndex < PARA_COUNT;
}

// The profile functions take a NULL or bare file name as win.ini or a file in the Windows folder.
bool HasFile(LPCWSTR lpszIniFile) {
    return lpszIniFile != NULL && lpszIniFile[0] != L'\0';
}

} // namespace

CParaBlock::CParaBlock() : m_pszIniFile(NULL) {
    m_szSection[0] = L'\0';
    Reset();
}

void CParaBlock::SetFile(LPCWSTR lpszSection, LPCWSTR lpszIniFile) {
    CSingleLock lock(&m_cs, TRUE);
    // A longer name is cut to 63 characters, which lets SetValue copy it into its own 64-character
    // buffer.
    lstrcpynW(m_szSection, lpszSection ? lpszSection : L"", 64);
    // Only the pointer is kept, so the caller's buffer must outlive its use here; InitSettings
    // passes a global one.
    m_pszIniFile = lpszIniFile;
}

void CParaBlock::Read() {
    CSingleLock lock(&m_cs, TRUE);
    if (!HasFile(m_pszIniFile))
        return;
    for (int i = 0; i < PARA_COUNT; i++) {
        WCHAR szText[512];
        GetPrivateProfileStringW(m_szSection, kKeys[i], L"", szText, 512, m_pszIniFile);
        // A missing or empty key leaves the slot alone, so -1 still marks it as not set.
        if (szText[0] != L'\0')
            m_nValues[i] = StrToIntSafe(szText);
    }
}

int CParaBlock::GetValue(int nIndex) {
    CSingleLock lock(&m_cs, TRUE);
    return IsValidIndex(nIndex) ? m_nValues[nIndex] : -1;
}

BOOL CParaBlock::SetValue(int nIndex, int nValue, BOOL bWrite) {
    WCHAR szSection[64];
    LPCWSTR lpszIniFile;
    {
        // The lock covers the update and the copying of section and file, not the file write, so
        // other threads need not wait for the disk.
        CSingleLock lock(&m_cs, TRUE);
        if (!IsValidIndex(nIndex) || m_nValues[nIndex] == nValue)
            return FALSE;
        m_nValues[nIndex] = nValue;
        lstrcpyW(szSection, m_szSection);
        lpszIniFile = m_pszIniFile;
    }
    // A failed write goes unnoticed: the value counts as stored.
    if (bWrite && HasFile(lpszIniFile)) {
        WCHAR szText[16];
        wsprintfW(szText, L"%d", nValue);
        WritePrivateProfileStringW(szSection, kKeys[nIndex], szText, lpszIniFile);
    }
    return TRUE;
}

void CParaBlock::Reset() {
    CSingleLock lock(&m_cs, TRUE);
    for (int& nValue : m_nValues)
        nValue = -1;
}

BOOL MakeIniPath(LPCWSTR lpszExePath, LPWSTR lpszIniPath) {
    lpszIniPath[0] = L'\0';
    if (lpszExePath == NULL || lstrlenW(lpszExePath) >= MAX_PATH)
        return FALSE;
    WCHAR szPath[MAX_PATH];
    lstrcpyW(szPath, lpszExePath);
    // D:\tools\app.exe gives D:\tools\app.ini. The result stays empty if the new name would not
    // fit.
    if (!PathRenameExtensionW(szPath, L".ini"))
        return FALSE;
    lstrcpyW(lpszIniPath, szPath);
    return TRUE;
}

void InitSettings() {
    // A program path too long for MAX_PATH gives no settings file; MakeIniPath refuses it.
    CString exe = AfxGetModulePath();
    if (exe.IsEmpty())
        g_szIniPath[0] = L'\0';
    else
        MakeIniPath(exe, g_szIniPath);
    // With an empty path HasFile is false, and the settings live in memory only.
    g_ParaBlock.SetFile(L"ParaBlock", g_szIniPath);
    g_ParaBlock.Read();
}

void GetSetting(int* pValue, int nIndex, int nLow, int nHigh) {
    if (pValue == NULL)
        return;
    int nStored = g_ParaBlock.GetValue(nIndex);
    if (nStored == -1) {
        // The caller's default is remembered but not written to the file.
        g_ParaBlock.SetValue(nIndex, *pValue, FALSE);
        return;
    }
    // Equal bounds switch the limits off. With 1 and 9 a stored 12 comes back as 9, while the
    // store keeps 12.
    if (nLow != nHigh) {
        if (nStored < nLow)
            nStored = nLow;
        else if (nStored > nHigh)
            nStored = nHigh;
    }
    *pValue = nStored;
}

BOOL SetSetting(int nValue, int nIndex) {
    return g_ParaBlock.SetValue(nIndex, nValue, TRUE);
}
