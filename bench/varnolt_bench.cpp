// Benchmark and test driver: runs the merge, the split or the dump on paths from the command line
// the way the pages do, and reports the operation's own time and the process's peak memory.
//
//   varnolt_bench merge OUTPUT.tif INPUT...
//   varnolt_bench split SOURCE.tif FOLDER DIGITS JPEGMODE
//   varnolt_bench dump SOURCE.tif OUTPUT.txt
//   varnolt_bench cat OUTPUT INPUT...      (baseline: the inputs' bytes into one file)
//   varnolt_bench copy FOLDER INPUT...     (baseline: each input's bytes into a file of its own)
//
// The two baselines do only the file input and output of a merge and a split with plain Win32
// calls, so that the engine's times can be set against what the platform costs (under Wine, opening
// and creating files is far dearer than on Linux).
//
// Exit status: 0 done, 1 done with failed files or pages, 2 bad arguments or the operation could
// not start, 3 a fatal JPEG library error.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/DumpTiff.h"
#include "engine/MergeEngine.h"
#include "engine/SplitPageWriter.h"
#include "engine/TiffPageTable.h"
#include "framework/Exception.h"
#include "services/ErrorLog.h"
#include "services/FileHelpers.h"
#include "services/ImageWarning.h"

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

int Usage() {
    fputs("usage: varnolt_bench merge OUTPUT.tif INPUT...\n"
          "       varnolt_bench split SOURCE.tif FOLDER DIGITS JPEGMODE   (DIGITS 0-8, JPEGMODE 0-2)\n"
          "       varnolt_bench dump SOURCE.tif OUTPUT.txt\n"
          "       varnolt_bench cat OUTPUT INPUT...    (baseline: plain Win32 file copying)\n"
          "       varnolt_bench copy FOLDER INPUT...\n",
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

// As the merge page: the log is emptied first, a failed file is logged "添加失败" (dropped when the
// engine logged that file itself) and a file that raised the damage warning "文件损坏".
int RunMerge(const wchar_t* output, int inputCount, wchar_t** inputs) {
    InitErrorLogPath();
    ResetErrorLog();
    Measurement measurement("merge");
    TIFF* out = OpenMergeOutput(output);
    if (!out) {
        LogError(output, ERRLOG_CREATE_FAILED);
        fprintf(stderr, "cannot create %s\n", ToUtf8(output).c_str());
        return 2;
    }
    int failed = 0;
    for (int i = 0; i < inputCount; ++i) {
        ResetImageWarning();
        if (!MergeAddFile(out, inputs[i])) {
            LogError(inputs[i], ERRLOG_ADD_FAILED);
            fprintf(stderr, "failed: %s\n", ToUtf8(inputs[i]).c_str());
            ++failed;
        } else if (GetImageWarning() == IMAGE_WARNING_DAMAGED_DATA) {
            LogError(inputs[i], ERRLOG_DAMAGED);
        }
    }
    CloseMergeOutput(out);
    measurement.Report(std::to_string(inputCount) + " files, " + std::to_string(failed) + " failed");
    printf("log: %d entries in %s\n", GetErrorLogCount(), ToUtf8(g_ErrorLog.m_szPath).c_str());
    return failed ? 1 : 0;
}

// As the split page: names from 1 with the digit count ("%d.tif" for 0 digits), every page written
// whatever the result of the one before.
int RunSplit(const wchar_t* source, const wchar_t* folder, int digits, int jpegMode) {
    wchar_t format[18];
    if (digits > 0)
        swprintf(format, 18, L"%%0%dd.tif", digits);
    else
        wcscpy(format, L"%d.tif");
    std::wstring prefix = folder;
    if (prefix.empty() || prefix.back() != L'\\')
        prefix += L'\\';
    if (!CreateFolderPath(prefix.c_str())) {
        fprintf(stderr, "cannot create the folder %s\n", ToUtf8(folder).c_str());
        return 2;
    }

    Measurement measurement("split");
    int pageCount = 0;
    T2P* t2p = nullptr;
    TIFF* in = OpenTiffInput(source, &pageCount, &t2p);
    if (!in) {
        fprintf(stderr, "cannot open %s\n", ToUtf8(source).c_str());
        return 2;
    }
    if (pageCount < 1) {
        CloseTiffInput(in, t2p);
        fprintf(stderr, "no pages in %s\n", ToUtf8(source).c_str());
        return 2;
    }
    int failed = 0;
    for (int i = 0; i < pageCount; ++i) {
        wchar_t name[32];
        swprintf(name, 32, format, i + 1);
        std::wstring path = prefix + name;
        if (path.size() >= MAX_PATH || !SplitWritePage(in, path.c_str(), i, t2p, jpegMode)) {
            fprintf(stderr, "page %d not written: %s\n", i + 1, ToUtf8(path.c_str()).c_str());
            ++failed;
        }
    }
    CloseTiffInput(in, t2p);
    measurement.Report(std::to_string(pageCount) + " pages, " + std::to_string(failed) + " failed");
    return failed ? 1 : 0;
}

int RunDump(const wchar_t* source, const wchar_t* output) {
    FILE* stream = _wfopen(output, L"wt");
    if (!stream) {
        fprintf(stderr, "cannot create %s\n", ToUtf8(output).c_str());
        return 2;
    }
    Measurement measurement("dump");
    DumpTiffFile(source, stream, -1);
    fclose(stream);
    measurement.Report("done");
    return 0;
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

HANDLE CreateOutputFile(const wchar_t* path) {
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int RunCat(const wchar_t* output, int inputCount, wchar_t** inputs) {
    std::vector<char> buffer(1 << 20);
    Measurement measurement("cat");
    HANDLE out = CreateOutputFile(output);
    if (out == INVALID_HANDLE_VALUE)
        return 2;
    int failed = 0;
    for (int i = 0; i < inputCount; ++i)
        failed += CopyFileBytes(inputs[i], out, buffer) ? 0 : 1;
    CloseHandle(out);
    measurement.Report(std::to_string(inputCount) + " files, " + std::to_string(failed) + " failed");
    return failed ? 1 : 0;
}

int RunCopy(const wchar_t* folder, int inputCount, wchar_t** inputs) {
    std::vector<char> buffer(1 << 20);
    Measurement measurement("copy");
    int failed = 0;
    for (int i = 0; i < inputCount; ++i) {
        std::wstring path = std::wstring(folder) + L"\\" + std::to_wstring(i + 1) + L".bin";
        HANDLE out = CreateOutputFile(path.c_str());
        if (out == INVALID_HANDLE_VALUE) {
            ++failed;
            continue;
        }
        failed += CopyFileBytes(inputs[i], out, buffer) ? 0 : 1;
        CloseHandle(out);
    }
    measurement.Report(std::to_string(inputCount) + " files, " + std::to_string(failed) + " failed");
    return failed ? 1 : 0;
}

int Run(int argc, wchar_t** argv) {
    if (argc < 2)
        return Usage();
    const std::wstring command = argv[1];
    if (command == L"merge" && argc >= 4)
        return RunMerge(argv[2], argc - 3, argv + 3);
    if (command == L"split" && argc == 6) {
        int digits = 0;
        int jpegMode = 0;
        if (!ParseInt(argv[4], 0, 8, &digits) || !ParseInt(argv[5], 0, 2, &jpegMode))
            return Usage();
        return RunSplit(argv[2], argv[3], digits, jpegMode);
    }
    if (command == L"dump" && argc == 4)
        return RunDump(argv[2], argv[3]);
    if (command == L"cat" && argc >= 4)
        return RunCat(argv[2], argc - 3, argv + 3);
    if (command == L"copy" && argc >= 4)
        return RunCopy(argv[2], argc - 3, argv + 3);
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
