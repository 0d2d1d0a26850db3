// The restart hand-over between real processes: the probe program starts the way the program does,
// restarts itself on request, and reports what it saw.
#include "shell/app/Restart.h"

#include "framework/MessageBox.h"
#include "tests/framework/TempFolder.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>
#include <climits>
#include <map>
#include <sstream>

namespace {

// Has to be the name the restart code waits on. With another name the probe would find no holder,
// and the tests that hold the mutex would prove nothing.
const WCHAR kMutexName[] = L"YOUR_RESTART-MUTEX_NAME";
// Reaches the probe through an environment variable; the probe signals it when it is about to
// wait.
const WCHAR kReadyEvent[] = L"VarnoltRestartProbeReady";

// The performance counter is common to all processes of the machine, which lets the tests compare
// these times with those in the probe's reports. Multiplying first keeps the milliseconds:
// 25,000,000 counts at 10,000,000 per second give 2500.
long long NowMs() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return count.QuadPart * 1000 / frequency.QuadPart;
}

// The probe is expected in the same folder as the test program.
std::wstring ProbeBuilt() {
    CString self = AfxGetModulePath();
    std::wstring path(self);
    return path.substr(0, path.rfind(L'\\') + 1) + L"RestartProbe.exe";
}

// One report line as key=value pairs; "cmd" takes the rest of the line.
std::map<std::wstring, std::wstring> ParseReport(const std::wstring& line) {
    std::map<std::wstring, std::wstring> fields;
    // The command line is cut off first because it may hold blanks and equals signs of its own.
    // From "launch=1 cmd=C:\a b.exe --Restart" the field cmd gets everything after the "=", and
    // only "launch=1" is split into words.
    size_t cmd = line.find(L" cmd=");
    std::wstring head = cmd == std::wstring::npos ? line : line.substr(0, cmd);
    if (cmd != std::wstring::npos)
        fields[L"cmd"] = line.substr(cmd + 5);
    std::wistringstream words(head);
    std::wstring word;
    while (words >> word) {
        // Only the first "=" separates key from value; a word without one is passed over, and a
        // repeated key keeps its last value.
        size_t eq = word.find(L'=');
        if (eq != std::wstring::npos)
            fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
}

// The map is not const because operator[] adds a missing key with an empty value, which then reads
// as 0.
long long Number(std::map<std::wstring, std::wstring>& fields, const wchar_t* key) {
    return _wtoi64(fields[key].c_str());
}

// The probe copied into a folder of the test's choosing, started with its environment pointing
// at that folder for the reports.
class ProbeRun : public ::testing::Test {
protected:
    // Event and variables have to be in place before Start(), since a child gets its copy of the
    // environment when it is created.
    void SetUp() override {
        // A manual-reset event that nothing here resets: once signalled it stays so. A test can
        // therefore rely on WaitReady() for one probe run only.
        m_hReady = CreateEventW(NULL, TRUE, FALSE, kReadyEvent);
        ASSERT_NE(m_hReady, nullptr);
        SetEnvironmentVariableW(L"VARNOLT_PROBE_DIR", m_folder.Root().c_str());
        SetEnvironmentVariableW(L"VARNOLT_PROBE_READY", kReadyEvent);
    }
    // The variables belong to the whole test process, so they are removed here to keep them from
    // children of later tests.
    void TearDown() override {
        SetEnvironmentVariableW(L"VARNOLT_PROBE_DIR", NULL);
        SetEnvironmentVariableW(L"VARNOLT_PROBE_READY", NULL);
        if (m_hProcess != NULL)
            CloseHandle(m_hProcess);
        CloseHandle(m_hReady);
    }

    // The probe's path inside the test folder, in a sub-folder named subFolder.
    std::wstring InstallProbe(const std::wstring& subFolder) {
        // The folder's name is part of what is tested: a blank in it calls for quotes, and the
        // switch in it counts as a restart launch.
        std::wstring folder = m_folder.Path(subFolder);
        CreateDirectoryW(folder.c_str(), NULL);
        std::wstring path = folder + L"\\RestartProbe.exe";
        EXPECT_TRUE(CopyFileW(ProbeBuilt().c_str(), path.c_str(), FALSE)) << "build RestartProbe first";
        return path;
    }

    // Overwrites m_hProcess without closing it, so a test that starts the probe several times
    // closes the handle and sets it to NULL in between.
    void Start(const std::wstring& program, const std::wstring& arguments) {
        std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessW(program.c_str(), &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
        CloseHandle(pi.hThread);
        m_hProcess = pi.hProcess;
    }

    // Negative, so it cannot be mistaken for a delay.
    static const int kUntilExit = -1;

    // Runs the probe while this process owns the restart mutex, and releases the mutex
    // releaseDelayMs after the probe says it is about to wait, or with kUntilExit once the probe
    // has ended. Returns the time of the release.
    long long RunWhileHolding(const std::wstring& folder, const std::wstring& arguments, int releaseDelayMs) {
        // Taken before the probe starts, so the probe finds it held from its first moment.
        HANDLE hMutex = CreateMutexW(NULL, TRUE, kMutexName);
        Start(InstallProbe(folder), arguments);
        long long released = 0;
        if (releaseDelayMs != kUntilExit) {
            EXPECT_TRUE(WaitReady());
            Sleep(static_cast<DWORD>(releaseDelayMs));
            // Read before the release: a probe that waited properly can then never report an end
            // earlier than this time.
            released = NowMs();
            ReleaseMutex(hMutex);
        }
        EXPECT_TRUE(WaitExit());
        // Here the mutex was held for the probe's whole life, so a wait in the probe could end
        // only by its own time limit.
        if (releaseDelayMs == kUntilExit) {
            released = NowMs();
            ReleaseMutex(hMutex);
        }
        // Closes the last handle once the probe has ended, so the mutex is gone before the next
        // run.
        CloseHandle(hMutex);
        return released;
    }

    bool WaitReady() { return WaitForSingleObject(m_hReady, 30000) == WAIT_OBJECT_0; }
    bool WaitExit() { return WaitForSingleObject(m_hProcess, 30000) == WAIT_OBJECT_0; }

    // The report file's only line, parsed; waits for a child that writes it from its own process.
    std::map<std::wstring, std::wstring> ReadReport(const wchar_t* file) {
        std::wstring path = m_folder.Path(file);
        std::string bytes = TempFolder::ReadBytes(path);
        // The closing line feed marks a complete report; a file read half written goes round
        // again. The text returned for a missing file does not end in one either, so the loop also
        // waits for the file to appear.
        for (DWORD waited = 0; (bytes.empty() || bytes.back() != '\n') && waited < 30000; waited += 20) {
            Sleep(20);
            bytes = TempFolder::ReadBytes(path);
        }
        // Still no file after 30 s: the fields are all missing, so they read as empty strings or
        // as 0.
        if (bytes == "<missing>")
            return {};
        // The first call only measures how many characters the text needs; the second one converts
        // it.
        std::wstring line(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), NULL, 0),
                          L'\0');
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &line[0],
                            static_cast<int>(line.size()));
        // A byte order mark left in place would become part of the first key.
        if (!line.empty() && line[0] == 0xFEFF)
            line.erase(0, 1);
        // Once the trailing line ends are gone, a line feed that is left means a second line,
        // which the next check reports.
        while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r'))
            line.pop_back();
        EXPECT_EQ(line.find(L'\n'), std::wstring::npos) << "one line expected";
        return ParseReport(line);
    }

    TempFolder m_folder;
    HANDLE m_hReady = NULL;
    HANDLE m_hProcess = NULL;
};

} // namespace

// The switch is a plain piece of text that may stand inside another word or in the path itself,
// but its case has to match. An empty or NULL command line has none.
TEST(RestartSwitchTest, FoundAnywhereInTheCommandLineWithCase) {
    struct Case {
        LPCWSTR commandLine;
        BOOL restart;
    } cases[] = {
        {L"C:\\Tools\\Varnolt.exe --Restart", TRUE},
        {L"\"C:\\My Tools\\Varnolt.exe\" x--Restartx", TRUE},
        {L"C:\\--Restart\\Varnolt.exe", TRUE},
        {L"C:\\Tools\\Varnolt.exe --restart", FALSE},
        {L"C:\\Tools\\Varnolt.exe -Restart", FALSE},
        {L"C:\\Tools\\Varnolt.exe", FALSE},
        {L"", FALSE},
        {NULL, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLineHasRestartSwitch(c.commandLine), c.restart) << (c.commandLine ? c.commandLine : L"NULL");
}

TEST(RestartCommandLineTest, PathQuotedOnlyWhenItHoldsABlank) {
    WCHAR szLine[MAX_PATH];
    ASSERT_TRUE(BuildRestartCommandLine(L"C:\\Tools\\Varnolt.exe", szLine));
    EXPECT_STREQ(szLine, L"C:\\Tools\\Varnolt.exe --Restart");
    ASSERT_TRUE(BuildRestartCommandLine(L"C:\\My Tools\\Varnolt.exe", szLine));
    EXPECT_STREQ(szLine, L"\"C:\\My Tools\\Varnolt.exe\" --Restart");
}

TEST(RestartCommandLineTest, RefusedWhenItDoesNotFitTheBuffer) {
    WCHAR szLine[MAX_PATH];
    const size_t kSwitch = wcslen(L" --Restart");
    // Fills the buffer to the last character. With MAX_PATH 260 and a switch of 10 characters the
    // path gets 3 + 246 = 249; with the switch that makes 259, and the terminating null is the
    // 260th.
    std::wstring longest = L"C:\\" + std::wstring(MAX_PATH - 1 - kSwitch - 3, L'a');
    ASSERT_TRUE(BuildRestartCommandLine(longest.c_str(), szLine));
    EXPECT_EQ(wcslen(szLine), size_t(MAX_PATH - 1));
    // One character more needs 261 places. The call fails and leaves an empty string, not a
    // shortened command line.
    EXPECT_FALSE(BuildRestartCommandLine((longest + L"a").c_str(), szLine));
    EXPECT_STREQ(szLine, L"");

    // The blank calls for two quotes, which take room as well: 4 + 243 characters of path, 2
    // quotes and 10 for the switch make 259 again.
    std::wstring quotedLongest = L"C:\\ " + std::wstring(MAX_PATH - 1 - kSwitch - 6, L'a');
    ASSERT_TRUE(BuildRestartCommandLine(quotedLongest.c_str(), szLine));
    EXPECT_EQ(szLine[0], L'"');
    EXPECT_EQ(wcslen(szLine), size_t(MAX_PATH - 1));
    EXPECT_FALSE(BuildRestartCommandLine((quotedLongest + L"a").c_str(), szLine));
}

TEST(RestartWaitTest, WithoutAHolderReturnsAtOnceAndLeavesNoMutex) {
    long long start = NowMs();
    WaitForPreviousInstance();
    EXPECT_LT(NowMs() - start, 1000);
    // Opening works only while some handle to the mutex exists, so NULL shows that the wait left
    // none open in this process.
    HANDLE hMutex = OpenMutexW(SYNCHRONIZE, FALSE, kMutexName);
    EXPECT_EQ(hMutex, nullptr);
    if (hMutex != NULL)
        CloseHandle(hMutex);
}

TEST_F(ProbeRun, PlainStartDoesNotWaitForAHeldMutex) {
    // The mutex is held until the probe has ended, so a start that did wait would show it in its
    // report.
    RunWhileHolding(L"plain", L"", kUntilExit);
    auto report = ReadReport(L"child.txt");
    EXPECT_EQ(report[L"launch"], L"0");
    EXPECT_EQ(report[L"waited"], L"0");
}

TEST_F(ProbeRun, RestartLaunchWaitsUntilTheHolderReleases) {
    // 400 ms: the probe is inside its wait by then; were it not, it would still find the mutex held.
    long long released = RunWhileHolding(L"wait", L"x--Restartx", 400);
    auto report = ReadReport(L"child.txt");
    EXPECT_EQ(report[L"launch"], L"1");
    EXPECT_GE(Number(report, L"end"), released);
    // Shows that the release woke the probe. Its own limit of 3000 ms would have run out about
    // 2600 ms after a release that came 400 ms into the wait.
    EXPECT_LT(Number(report, L"end") - released, 1500);
}

TEST_F(ProbeRun, ProgramPathHoldingTheSwitchCountsAsRestartLaunch) {
    // No argument is passed; the switch stands only in the folder's name.
    RunWhileHolding(L"a--Restart", L"", 0);
    EXPECT_EQ(ReadReport(L"child.txt")[L"launch"], L"1");
}

TEST_F(ProbeRun, RestartLaunchGivesUpAfterThreeSeconds) {
    // A wait never ends before its time, but a loaded machine may wake the waiter late: the
    // shortest of up to three waits tells 3000 ms from a longer time.
    long long shortest = LLONG_MAX;
    // Another attempt is made only while the shortest wait is still 3800 ms or more, so normally
    // one run is enough.
    for (int attempt = 0; attempt < 3 && shortest >= 3800; ++attempt) {
        // Otherwise ReadReport would at once take the complete report of the previous attempt.
        DeleteFileW(m_folder.Path(L"child.txt").c_str());
        RunWhileHolding(L"timeout", L"--Restart", kUntilExit);
        CloseHandle(m_hProcess);
        m_hProcess = NULL;
        auto report = ReadReport(L"child.txt");
        EXPECT_EQ(report[L"launch"], L"1");
        shortest = std::min(shortest, Number(report, L"waited"));
    }
    // The lower bound leaves 100 ms for differences in measuring; a real early end would fall well
    // below it.
    EXPECT_GE(shortest, 2900);
    EXPECT_LT(shortest, 3800);
}

namespace {

// A mutex belongs to the thread that took it, so it takes a thread of its own to end while holding
// it. Windows then marks the mutex abandoned and lets a waiter have it.
DWORD WINAPI HoldMutexUntilProbeWaits(LPVOID pParameter) {
    HANDLE* phMutex = static_cast<HANDLE*>(pParameter);
    *phMutex = CreateMutexW(NULL, TRUE, kMutexName);
    HANDLE hReady = OpenEventW(SYNCHRONIZE, FALSE, kReadyEvent);
    WaitForSingleObject(hReady, 30000);
    CloseHandle(hReady);
    // Gives the probe time to get from its signal into the wait itself.
    Sleep(300);
    return 0; // ends still owning the mutex
}

} // namespace

TEST_F(ProbeRun, RestartLaunchGoesOnWhenTheHolderEndsWithoutReleasing) {
    HANDLE hMutex = NULL;
    Start(InstallProbe(L"abandoned"), L"--Restart");
    HANDLE hThread = CreateThread(NULL, 0, HoldMutexUntilProbeWaits, &hMutex, 0, NULL);
    // When the thread has ended the mutex is abandoned, so the time read next is the earliest at
    // which the probe could go on.
    ASSERT_EQ(WaitForSingleObject(hThread, 30000), WAIT_OBJECT_0);
    long long ended = NowMs();
    CloseHandle(hThread);
    ASSERT_TRUE(WaitExit());
    CloseHandle(hMutex);
    auto report = ReadReport(L"child.txt");
    EXPECT_EQ(report[L"launch"], L"1");
    // An abandoned mutex has to count as obtained. Sitting out the full 3000 ms would end about
    // 2700 ms after the thread.
    EXPECT_LT(Number(report, L"end") - ended, 1500);
}

TEST_F(ProbeRun, RestartHandsTheMutexToTheNewInstance) {
    struct Case {
        std::wstring folder;
        bool quoted;
    } cases[] = {{L"with blank", true}, {L"noblank", false}};
    for (const Case& c : cases) {
        // Reports of the first case would otherwise be read as those of the second.
        DeleteFileW(m_folder.Path(L"parent.txt").c_str());
        DeleteFileW(m_folder.Path(L"child.txt").c_str());
        std::wstring probe = InstallProbe(c.folder);
        Start(probe, L"restart 600");
        // Waits for the old instance only. The new one is not a child of the test, so its end
        // shows only when ReadReport finds its complete report.
        ASSERT_TRUE(WaitExit());
        CloseHandle(m_hProcess);
        m_hProcess = NULL;
        auto parent = ReadReport(L"parent.txt");
        EXPECT_EQ(parent[L"started"], L"1") << c.folder;
        auto child = ReadReport(L"child.txt");
        EXPECT_EQ(child[L"launch"], L"1");
        // The new instance's own command line shows the quoting: quotes for the folder with a
        // blank, the bare path for the other one.
        EXPECT_EQ(child[L"cmd"], (c.quoted ? L"\"" + probe + L"\"" : probe) + L" --Restart");
        EXPECT_GE(Number(child, L"end"), Number(parent, L"release")) << "the new instance went on too early";
        // The hand-over has to come from the release and not from the new instance's time limit.
        EXPECT_LT(Number(child, L"end") - Number(parent, L"release"), 2000);
    }
}

TEST_F(ProbeRun, RestartWhileAnotherInstanceRestartsWaitsAndFails) {
    // The test process plays the other restarting instance by holding the mutex while the probe
    // tries to restart.
    long long released = RunWhileHolding(L"second", L"restart 0", 400);
    auto parent = ReadReport(L"parent.txt");
    EXPECT_EQ(parent[L"started"], L"0");
    EXPECT_GE(Number(parent, L"returned"), released);
    // The refused restart must not have started a new instance, which would have left this report.
    EXPECT_FALSE(TempFolder::Exists(m_folder.Path(L"child.txt")));
}
