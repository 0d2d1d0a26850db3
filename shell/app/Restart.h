// Restarting the program. The instance that restarts owns a named mutex from before the new
// process exists until it exits; the new instance, started with "--Restart", waits for that mutex
// before it reads the settings file, so it sees the settings the old one saved while closing.
#pragma once

#include <windows.h>

// How long a new instance waits for the one that started it.
const DWORD kRestartWaitMs = 3000;

// TRUE when the process's command line (program path included) contains "--Restart".
BOOL IsRestartLaunch();
// The same test on a given command line.
BOOL CommandLineHasRestartSwitch(LPCWSTR lpszCommandLine);

// Waits at most kRestartWaitMs for the restart mutex, then lets it go at once.
void WaitForPreviousInstance();

// Takes the restart mutex and starts a new instance with "--Restart". TRUE when it was started;
// this instance then owns the mutex until ReleaseRestartMutex. FALSE when another instance holds
// or held the mutex (after waiting until it gives it up), or when the process cannot be started.
BOOL RestartProgram();

// Gives up and closes the restart mutex when this instance holds one.
void ReleaseRestartMutex();

// The new instance's command line: the program path, in double quotes when it holds a blank, a
// blank and "--Restart". FALSE when that does not fit MAX_PATH characters with its terminator.
BOOL BuildRestartCommandLine(LPCWSTR lpszProgramPath, LPWSTR lpszCommandLine /* MAX_PATH */);
