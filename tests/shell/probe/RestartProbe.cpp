// Test helper: starts the way the program does and reports what the restart machinery did.
//   RestartProbe.exe [anything]     a plain start (a restart launch when "--Restart" is anywhere)
//   RestartProbe.exe restart MS     also restarts, holds the mutex MS milliseconds, then exits
// Each process appends one line to %VARNOLT_PROBE_DIR%\parent.txt (when asked to restart) or
// child.txt (otherwise). Before it waits on the mutex it sets the event %VARNOLT_PROBE_READY%.
#include "shell/app/Restart.h"
#include "tests/support/CrashReport.h"

#include <stdio.h>
#include <wchar.h>

namespace {

long long NowMs() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return count.QuadPart * 1000 / frequency.QuadPart;
}

void SignalReady() {
    WCHAR szName[128];
    if (GetEnvironmentVariableW(L"VARNOLT_PROBE_READY", szName, 128) == 0)
        return;
    HANDLE hEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, szName);
    if (hEvent != NULL) {
        SetEvent(hEvent);
        CloseHandle(hEvent);
    }
}

void Report(LPCWSTR lpszFile, LPCWSTR lpszLine) {
    WCHAR szPath[MAX_PATH];
    DWORD nLength = GetEnvironmentVariableW(L"VARNOLT_PROBE_DIR", szPath, MAX_PATH);
    if (nLength == 0 || nLength + wcslen(lpszFile) + 2 >= MAX_PATH)
        return;
    wcscat(szPath, L"\\");
    wcscat(szPath, lpszFile);
    FILE* f = _wfopen(szPath, L"a, ccs=UTF-8");
    if (f != NULL) {
        fwprintf(f, L"%ls\n", lpszLine);
        fclose(f);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    crash_report::Install([]() -> const char* { return "RestartProbe"; });
    bool bRestart = argc >= 3 && wcscmp(argv[1], L"restart") == 0;
    BOOL bRestartLaunch = IsRestartLaunch();
    long long nStart = NowMs(), nWaitEnd = nStart;
    if (bRestartLaunch) {
        SignalReady();
        WaitForPreviousInstance();
        nWaitEnd = NowMs();
    }
    WCHAR szLine[1024];
    if (!bRestart) {
        swprintf(szLine, 1024, L"launch=%d waited=%lld end=%lld cmd=%ls", bRestartLaunch, nWaitEnd - nStart, nWaitEnd,
                 GetCommandLineW());
        Report(L"child.txt", szLine);
        return 0;
    }
    SignalReady();
    long long nCall = NowMs();
    BOOL bStarted = RestartProgram();
    long long nReturned = NowMs();
    Sleep(static_cast<DWORD>(_wtoi(argv[2])));
    long long nRelease = NowMs();
    swprintf(szLine, 1024, L"started=%d blocked=%lld returned=%lld release=%lld", bStarted, nReturned - nCall,
             nReturned, nRelease);
    Report(L"parent.txt", szLine);
    ReleaseRestartMutex();
    return 0;
}
