// A named pipe whose server hangs up as soon as a client has connected. A client that opens it as a
// file gets a handle on which every write fails and nothing can seek: a file that takes no data.
#pragma once

#include <windows.h>

#include <string>

class HangingUpPipe {
public:
    HangingUpPipe() {
        static LONG s_nSerial = 0;
        m_name = L"\\\\.\\pipe\\varnolt_hangup_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(InterlockedIncrement(&s_nSerial));
        m_hServer = CreateNamedPipeW(m_name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 0,
                                     0, 0, NULL);
        m_hGiveUp = CreateEventW(NULL, TRUE, FALSE, NULL);
        if (m_hServer != INVALID_HANDLE_VALUE)
            m_hThread = CreateThread(NULL, 0, HangUp, this, 0, NULL);
    }
    ~HangingUpPipe() {
        SetEvent(m_hGiveUp);
        if (m_hThread != NULL) {
            WaitForSingleObject(m_hThread, INFINITE);
            CloseHandle(m_hThread);
        } else if (m_hServer != INVALID_HANDLE_VALUE) {
            CloseHandle(m_hServer);
        }
        CloseHandle(m_hGiveUp);
    }
    HangingUpPipe(const HangingUpPipe&) = delete;
    HangingUpPipe& operator=(const HangingUpPipe&) = delete;

    bool IsReady() const { return m_hThread != NULL; }
    LPCWSTR Path() const { return m_name.c_str(); }

private:
    static DWORD WINAPI HangUp(LPVOID p) {
        HangingUpPipe* pipe = static_cast<HangingUpPipe*>(p);
        OVERLAPPED overlapped = {};
        overlapped.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
        if (!ConnectNamedPipe(pipe->m_hServer, &overlapped) && GetLastError() == ERROR_IO_PENDING) {
            HANDLE handles[] = {overlapped.hEvent, pipe->m_hGiveUp};
            if (WaitForMultipleObjects(2, handles, FALSE, 10000) != WAIT_OBJECT_0)
                CancelIo(pipe->m_hServer);
            DWORD nDone = 0;
            GetOverlappedResult(pipe->m_hServer, &overlapped, &nDone, TRUE);
        }
        CloseHandle(pipe->m_hServer);
        CloseHandle(overlapped.hEvent);
        return 0;
    }

    std::wstring m_name;
    HANDLE m_hServer = INVALID_HANDLE_VALUE;
    HANDLE m_hGiveUp = NULL;
    HANDLE m_hThread = NULL;
};
