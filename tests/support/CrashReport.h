// Makes a crash end the process with a failing status and a line that says where it happened.
//
// Under Wine an unhandled exception starts the debugger, and the process may then end with status 0,
// which a test runner would take for a pass. Wine (like Windows) also swallows an access violation
// inside a timer callback or a window procedure called across SendMessage, so a fault in our code
// could go unseen altogether. Both paths are closed here.
#pragma once

namespace crash_report {

// The status a crashed process ends with.
constexpr unsigned kExitCode = 3;

// describe() names what was running (a test's name, a probe's role); it may return nullptr.
void Install(const char* (*describe)());

} // namespace crash_report
