// Benchmark and test driver: runs the merge, the split or the dump on paths from the command line
// through the pages' own actions (the same code as their start buttons), and reports the action's
// time, the progress texts it showed and the process's peak memory.
//
//   varnolt_bench merge FOLDER OUTPUT.tif [SORT [N [TYPES]]]
//       SORT 0-3 (default 1), N files per numbered part (0: one output), TYPES any of "jbpg" for
//       JPEG, BMP, PNG and GIF files besides TIFF
//   varnolt_bench split SOURCE.tif FOLDER DIGITS JPEGMODE
//   varnolt_bench dump SOURCE.tif OUTPUT.txt
//       The merge and the split log beside this program, or at the path in VARNOLT_BENCH_LOG.
//   varnolt_bench cat OUTPUT INPUT...      (baseline: the inputs' bytes into one file)
//   varnolt_bench copy FOLDER INPUT...     (baseline: each input's bytes into a file of its own)
//       INPUT... is paths, one folder (its files in name order) or @LIST (a file of UTF-8 paths)
//
// The two baselines do only the file input and output of a merge and a split with plain Win32
// calls, so that the engine's times can be set against what the platform costs (under Wine, opening
// and creating files is far dearer than on Linux).
//
// The page's messages are printed as "message: ..." lines; its question about the error log is
// answered No. Exit status: 0 done, 1 done with failed files (the question about the log), 2 bad
// arguments or a message that ended the action before it began, 3 a fatal JPEG library error.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "framework/Exception.h"
#include "services/ErrorLog.h"
#include "services/FileHelpers.h"
#include "shell/jobs/DumpJob.h"
#include "shell/jobs/MergeJob.h"
#include "shell/jobs/SplitJob.h"

namespace {

std::string ToUtf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string result(static_cast<size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], size, nullptr, nullptr);
    return result;
}

struct MemoryPeaks {
    SIZE_T workingSet = 0;
    SIZE_T pagefile = 0;
};

MemoryPeaks ReadMemoryPeaks() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    MemoryPeaks peaks;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        peaks.workingSet = counters.PeakWorkingSetSize;
        peaks.pagefile = counters.PeakPagefileUsage;
    }
    return peaks;
}

// Times one operation and prints one line the measuring script reads:
// "<name>: <detail>; time <ms> ms; peak working set <KB> KB (before <KB> KB); peak pagefile ..."
class Measurement {
public:
    explicit Measurement(const char* name) : m_name(name), m_before(ReadMemoryPeaks()) {
        QueryPerformanceFrequency(&m_frequency);
        QueryPerformanceCounter(&m_start);
    }

    void Report(const std::string& detail) {
        LARGE_INTEGER end;
        QueryPerformanceCounter(&end);
        MemoryPeaks after = ReadMemoryPeaks();
        double ms = 1000.0 * static_cast<double>(end.QuadPart - m_start.QuadPart) / m_frequency.QuadPart;
        printf("%s: %s; time %.3f ms; peak working set %zu KB (before %zu KB); peak pagefile %zu KB (before %zu KB)\n",
               m_name, detail.c_str(), ms, after.workingSet / 1024, m_before.workingSet / 1024, after.pagefile / 1024,
               m_before.pagefile / 1024);
        fflush(stdout);
    }

private:
    const char* m_name;
    MemoryPeaks m_before;
    LARGE_INTEGER m_frequency;
    LARGE_INTEGER m_start;
};

// Stands in for a page's window: counts the progress texts, prints the messages and answers the
// merge's question about the log with No.
class BenchUi : public CPageUi {
public:
    void SetProgressText(LPCWSTR lpszText) override {
        if (lpszText[0] != L'\0')
            ++m_progressTexts;
    }
    void SetCounterText(LPCWSTR) override { ++m_counterTexts; }
    int ShowMessage(LPCWSTR lpszText, UINT nType) override {
        printf("message: %s\n", ToUtf8(lpszText).c_str());
        fflush(stdout);
        m_message = lpszText;
        m_question = (nType & MB_TYPEMASK) == MB_YESNO;
        return m_question ? IDNO : IDOK;
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}

    std::string Counts() const {
        return std::to_string(m_progressTexts) + " progress texts, " + std::to_string(m_counterTexts) +
               " counter texts";
    }
    // 0 for the action's completion message, 1 for the question about failed files, 2 otherwise.
    int Status(const wchar_t* completion) const {
        if (m_question)
            return 1;
        return m_message == completion ? 0 : 2;
    }

private:
    int m_progressTexts = 0;
    int m_counterTexts = 0;
    std::wstring m_message;
    bool m_question = false;
};

// The dump opens its result with the shell; the driver only notes it.
HINSTANCE WINAPI NoteShellExecute(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT) {
    printf("shell open: %s\n", ToUtf8(file).c_str());
    return reinterpret_cast<HINSTANCE>(42);
}

int Usage() {
    fputs(
        "usage: varnolt_bench merge FOLDER OUTPUT.tif [SORT [N [TYPES]]]   (SORT 0-3, N 0 or 2-10000, TYPES of jbpg)\n"
        "       varnolt_bench split SOURCE.tif FOLDER DIGITS JPEGMODE   (DIGITS 0-8, JPEGMODE 0-2)\n"
        "       varnolt_bench dump SOURCE.tif OUTPUT.txt\n"
        "       varnolt_bench cat OUTPUT INPUT...    (baseline: plain Win32 file copying)\n"
        "       varnolt_bench copy FOLDER INPUT...   (INPUT...: paths, a folder or @LIST)\n",
        stderr);
    return 2;
}

bool ParseInt(const wchar_t* text, int low, int high, int* value) {
    wchar_t* end = nullptr;
    long parsed = wcstol(text, &end, 10);
    if (end == text || *end != L'\0' || parsed < low || parsed > high)
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

// The log beside this program, or at VARNOLT_BENCH_LOG when that is set, so that runs side by side
// keep logs of their own.
void InitBenchLogPath() {
    InitErrorLogPath();
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"VARNOLT_BENCH_LOG", path, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        wcscpy(g_ErrorLog.m_szPath, path);
}

// Where the files that failed were logged, when some were.
void PrintLogEntries() {
    if (GetErrorLogCount() > 0)
        printf("log: %d entries in %s\n", GetErrorLogCount(), ToUtf8(g_ErrorLog.m_szPath).c_str());
}

// The merge page's start button on a folder: the log is emptied first and holds the files that
// failed.
int RunMerge(int argc, wchar_t** argv) {
    CMergeJob job;
    job.LoadSettings();
    job.m_strSource = argv[2];
    job.m_strOutput = argv[3];
    int perPart = 0;
    if ((argc > 4 && !ParseInt(argv[4], 0, 3, &job.m_nSortMode)) ||
        (argc > 5 && !ParseInt(argv[5], 0, CMergeJob::MAX_FILES_PER_PART, &perPart)))
        return Usage();
    job.m_bLimitFiles = perPart > 0;
    job.m_nFilesPerPart = perPart;
    const std::wstring types = argc > 6 ? argv[6] : L"";
    if (types.find_first_not_of(L"jbpg") != std::wstring::npos)
        return Usage();
    job.m_bAddJpg = types.find(L'j') != std::wstring::npos;
    job.m_bAddBmp = types.find(L'b') != std::wstring::npos;
    job.m_bAddPng = types.find(L'p') != std::wstring::npos;
    job.m_bAddGif = types.find(L'g') != std::wstring::npos;

    InitBenchLogPath();
    BenchUi ui;
    Measurement measurement("merge");
    job.Start(ui);
    measurement.Report(ui.Counts() + ", " + std::to_string(GetErrorLogCount()) + " logged");
    PrintLogEntries();
    return ui.Status(L"合并完成。");
}

// The split page's start button; pages that could not be written go to the log.
int RunSplit(int argc, wchar_t** argv) {
    if (argc != 6)
        return Usage();
    CSplitJob job;
    job.m_strSource = argv[2];
    job.m_strOutputFolder = argv[3];
    if (!ParseInt(argv[4], 0, CSplitJob::MAX_DIGITS, &job.m_nDigits) || !ParseInt(argv[5], 0, 2, &job.m_nJpegMode))
        return Usage();
    InitBenchLogPath();
    BenchUi ui;
    Measurement measurement("split");
    job.Start(ui);
    measurement.Report(ui.Counts());
    PrintLogEntries();
    return ui.Status(L"拆分完成。");
}

// The dump page's start button; the shell's opening of the result is only noted.
int RunDump(const wchar_t* source, const wchar_t* output) {
    g_ShellOps.pfnShellExecute = NoteShellExecute;
    CDumpJob job;
    job.m_strSource = source;
    job.m_strResult = output;
    BenchUi ui;
    Measurement measurement("dump");
    job.Start(ui);
    measurement.Report(ui.Counts());
    return ui.Status(L"导出完成。");
}

// Appends the file's bytes to `out` in pieces of one buffer; false on any failure.
bool CopyFileBytes(const wchar_t* path, HANDLE out, std::vector<char>& buffer) {
    HANDLE in =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    DWORD got = 0;
    while (ok && ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        DWORD put = 0;
        ok = WriteFile(out, buffer.data(), got, &put, nullptr) && put == got;
    }
    CloseHandle(in);
    return ok;
}

// The baselines' inputs: the paths as given, or the files of one folder in name order, or the
// lines of a list file given as @LIST (Wine's command line holds at most 32,767 characters).
std::vector<std::wstring> ExpandInputs(int count, wchar_t** args) {
    std::vector<std::wstring> inputs;
    const DWORD attributes = count == 1 ? GetFileAttributesW(args[0]) : INVALID_FILE_ATTRIBUTES;
    if (count == 1 && args[0][0] == L'@') {
        FILE* list = _wfopen(args[0] + 1, L"rt");
        char line[4096];
        while (list && fgets(line, sizeof line, list)) {
            line[strcspn(line, "\r\n")] = '\0';
            wchar_t path[MAX_PATH];
            if (line[0] && MultiByteToWideChar(CP_UTF8, 0, line, -1, path, MAX_PATH))
                inputs.push_back(path);
        }
        if (list)
            fclose(list);
    } else if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((std::wstring(args[0]) + L"\\*").c_str(), &found);
        while (search != INVALID_HANDLE_VALUE) {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                inputs.push_back(std::wstring(args[0]) + L"\\" + found.cFileName);
            if (!FindNextFileW(search, &found)) {
                FindClose(search);
                search = INVALID_HANDLE_VALUE;
            }
        }
        std::sort(inputs.begin(), inputs.end());
    } else {
        inputs.assign(args, args + count);
    }
    return inputs;
}

HANDLE CreateOutputFile(const wchar_t* path) {
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int RunCat(const wchar_t* output, const std::vector<std::wstring>& inputs) {
    std::vector<char> buffer(1 << 20);
    const int inputCount = static_cast<int>(inputs.size());
    Measurement measurement("cat");
    HANDLE out = CreateOutputFile(output);
    if (out == INVALID_HANDLE_VALUE)
        return 2;
    int failed = 0;
    for (int i = 0; i < inputCount; ++i)
        failed += CopyFileBytes(inputs[i].c_str(), out, buffer) ? 0 : 1;
    CloseHandle(out);
    measurement.Report(std::to_string(inputCount) + " files, " + std::to_string(failed) + " failed");
    return failed ? 1 : 0;
}

int RunCopy(const wchar_t* folder, const std::vector<std::wstring>& inputs) {
    std::vector<char> buffer(1 << 20);
    const int inputCount = static_cast<int>(inputs.size());
    Measurement measurement("copy");
    int failed = 0;
    for (int i = 0; i < inputCount; ++i) {
        std::wstring path = std::wstring(folder) + L"\\" + std::to_wstring(i + 1) + L".bin";
        HANDLE out = CreateOutputFile(path.c_str());
        if (out == INVALID_HANDLE_VALUE) {
            ++failed;
            continue;
        }
        failed += CopyFileBytes(inputs[i].c_str(), out, buffer) ? 0 : 1;
        CloseHandle(out);
    }
    measurement.Report(std::to_string(inputCount) + " files, " + std::to_string(failed) + " failed");
    return failed ? 1 : 0;
}

int Run(int argc, wchar_t** argv) {
    if (argc < 2)
        return Usage();
    const std::wstring command = argv[1];
    if (command == L"merge" && argc >= 4 && argc <= 7)
        return RunMerge(argc, argv);
    if (command == L"split")
        return RunSplit(argc, argv);
    if (command == L"dump" && argc == 4)
        return RunDump(argv[2], argv[3]);
    if (command == L"cat" && argc >= 4)
        return RunCat(argv[2], ExpandInputs(argc - 3, argv + 3));
    if (command == L"copy" && argc >= 4)
        return RunCopy(argv[2], ExpandInputs(argc - 3, argv + 3));
    return Usage();
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        return Run(argc, argv);
    } catch (CException* e) {
        wchar_t message[512] = L"";
        e->GetErrorMessage(message, 512);
        e->Delete();
        fprintf(stderr, "stopped by an exception: %s\n", ToUtf8(message).c_str());
        return 3;
    }
}
