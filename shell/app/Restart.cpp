#include "shell/app/Restart.h"

#include "framework/MessageBox.h"

#include <shlwapi.h>
#include <wchar.h>

namespace {

const WCHAR kRestartMutexName[] = L"YOUR_RESTART-MUTEX_NAME";
const WCHAR kRestartSwitch[] = L"--Restart";

// The mutex this instance holds while it restarts (or briefly while it waits); NULL otherwise.
HANDLE s_hRestartMutex = NULL;

// Another instance made the mutex (or made it under an identity that bars us from opening it).
bool MutexWasThere(DWORD dwError) {
    return dwError == ERROR_ALREADY_EXISTS || dwError == ERROR_ACCESS_DENIED;
}

// An abandoned mutex is owned by the waiter just as a released one is.
bool WaitTookMutex(DWORD dwResult) {
    return dwResult == WAIT_OBJECT_0 || dwResult == WAIT_ABANDONED;
}

void CloseRestartMutex() {
    if (s_hRestartMutex != NULL)
        CloseHandle(s_hRestartMutex);
    s_hRestartMutex = NULL;
}

BOOL StartNewInstance() {
    WCHAR szCommandLine[MAX_PATH];
    if (!BuildRestartCommandLine(AfxGetModulePath(), szCommandLine))
        return FALSE;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(NULL, szCommandLine, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return FALSE;
    // The new instance runs on its own; nothing here waits for it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return TRUE;
}

} // namespace

BOOL CommandLineHasRestartSwitch(LPCWSTR lpszCommandLine) {
    return lpszCommandLine != NULL && StrStrW(lpszCommandLine, kRestartSwitch) != NULL;
}

BOOL IsRestartLaunch() {
    return CommandLineHasRestartSwitch(GetCommandLineW());
}

void WaitForPreviousInstance() {
    s_hRestartMutex = CreateMutexW(NULL, FALSE, kRestartMutexName);
    DWORD dwError = GetLastError();
    // Without a handle (access denied) there is nothing to wait on.
    if (s_hRestartMutex != NULL && MutexWasThere(dwError)) {
        if (WaitTookMutex(WaitForSingleObject(s_hRestartMutex, kRestartWaitMs)))
            ReleaseMutex(s_hRestartMutex);
    }
    CloseRestartMutex();
}

BOOL RestartProgram() {
    if (s_hRestartMutex != NULL) // already restarting
        return FALSE;
    s_hRestartMutex = CreateMutexW(NULL, TRUE, kRestartMutexName);
    DWORD dwError = GetLastError();
    if (MutexWasThere(dwError)) {
        // Another instance is restarting: let it finish its hand-over, then give up.
        if (s_hRestartMutex != NULL && WaitTookMutex(WaitForSingleObject(s_hRestartMutex, INFINITE)))
            ReleaseMutex(s_hRestartMutex);
        CloseRestartMutex();
        return FALSE;
    }
    return StartNewInstance();
}

void ReleaseRestartMutex() {
    if (s_hRestartMutex == NULL)
        return;
    ReleaseMutex(s_hRestartMutex);
    CloseRestartMutex();
}

BOOL BuildRestartCommandLine(LPCWSTR lpszProgramPath, LPWSTR lpszCommandLine) {
    lpszCommandLine[0] = L'\0';
    if (lpszProgramPath == NULL)
        return FALSE;
    size_t nPath = wcslen(lpszProgramPath);
    bool bQuote = StrChrW(lpszProgramPath, L' ') != NULL;
    if (nPath + (bQuote ? 2 : 0) + 1 + wcslen(kRestartSwitch) >= MAX_PATH)
        return FALSE;
    wcscpy(lpszCommandLine, lpszProgramPath);
    if (bQuote)
        PathQuoteSpacesW(lpszCommandLine);
    wcscat(lpszCommandLine, L" ");
    wcscat(lpszCommandLine, kRestartSwitch);
    return TRUE;
}
