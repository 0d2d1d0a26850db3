/*
 * Install hooks two handlers that both end the process through ReportAndEnd. OnFirstChance sees
 * exceptions before any frame's handler and takes only listed faults raised in the program's own
 * image; OnUnhandled takes what nobody caught.
 */
#include "tests/support/CrashReport.h"

#include <windows.h>

#include <stdio.h>

namespace crash_report {
namespace {

const char* (*g_describe)() = nullptr;

// Other codes, such as a C++ throw, give false, so code that throws and catches goes on
// undisturbed.
bool IsFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
        return true;
    default:
        return false;
    }
}

// The program's own image holds our code and the statically linked image libraries. Faults inside
// system DLLs are left to them: Wine probes pointers by faulting and catching inside its own code.
bool InOwnImage(const void* address) {
    const BYTE* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const BYTE* at = static_cast<const BYTE*>(address);
    // The end is exclusive: with base 0x400000 and size 0x5000, 0x404FFF is inside and 0x405000 is
    // not.
    return at >= base && at < base + nt->OptionalHeader.SizeOfImage;
}

[[noreturn]] void ReportAndEnd(const EXCEPTION_RECORD* record) {
    const char* what = g_describe != nullptr ? g_describe() : nullptr;
    fflush(stdout);
    fprintf(stderr, "\nCRASH: exception 0x%08lX at %p in %s\n", record->ExceptionCode, record->ExceptionAddress,
            what != nullptr ? what : "(outside any test)");
    fflush(stderr);
    // Ends at once, without exit handlers or DLL detach code running in the broken process; stdio
    // buffers are not flushed either, hence the fflush calls before.
    TerminateProcess(GetCurrentProcess(), kExitCode);
    ExitProcess(kExitCode);
}

LONG CALLBACK OnFirstChance(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (IsFault(record->ExceptionCode) && InOwnImage(record->ExceptionAddress))
        ReportAndEnd(record);
    return EXCEPTION_CONTINUE_SEARCH;
}

// No code or address test here: an uncaught throw or system DLL fault also ends with kExitCode.
LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* info) {
    ReportAndEnd(info->ExceptionRecord);
}

} // namespace

void Install(const char* (*describe)()) {
    g_describe = describe;
    AddVectoredExceptionHandler(1, OnFirstChance);
    SetUnhandledExceptionFilter(OnUnhandled);
}

} // namespace crash_report
