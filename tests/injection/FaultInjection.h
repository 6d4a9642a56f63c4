#pragma once

// fault_injection.dll (FaultInjection_win.c): makes one chosen call of a file function or of the
// C runtime's allocator fail, in the program it is loaded into, so that a test can fail every
// call a program makes in turn and check what the program does about it.
//
// On load it points the import address table of the program (and of every other module of
// ours, never of a system DLL) at stand-ins for these functions; a call that is not to fail
// goes on to Windows as usual. Calls are counted per function.
//
//   TAMSEL_FAULT="FUNCTION N MODE ERROR"   the Nth call of FUNCTION fails; MODE once: that call
//       only; from: that call and every later one. ERROR is the name of a Windows error
//       (ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ...) or its number, set as the last error; for
//       ReadFile and WriteFile also "half": the call moves half the bytes asked for (at least
//       one). Up to four faults, separated by commas. FUNCTION "malloc" stands for every
//       allocation (malloc, calloc, realloc), which then returns NULL with errno ENOMEM;
//       "removal" for every removal of a file or folder (DeleteFileA, RemoveDirectoryA, and
//       SetFileInformationByHandle with a disposition), "disposition" for the removals through
//       a handle alone; both are counted besides the function itself.
//   TAMSEL_FAULT_TRACE=PATH   at the end of the process, writes "FUNCTION COUNT" for every
//       function called, "injected COUNT" (calls made to fail) and "unflushed COUNT" (of
//       those, flushes, and closes of a handle that was written to: data may be lost unless
//       the program reports the failure).
//   TAMSEL_FAULT_CALLS=PATH   lists every call as it is made: "FUNCTION N PATH" (the path
//       for calls that take one), with " FAILED" after a call made to fail.
//
// With TAMSEL_FAULT or TAMSEL_FAULT_TRACE set when it loads (fault_run.exe loads it into a
// program started suspended), calls count from the program's main on: the C runtime's start-up
// before it is left alone. Otherwise nothing counts until a test program that loaded the
// module into itself calls these exports (GetProcAddress with their names). A crash ends the
// process at once with the exception's code as its exit code, and names the faults on stderr.
#ifdef __cplusplus
extern "C" {
#endif

// Counts from zero again, with these faults ("" only counts). Returns 0 if they are not
// understood (nothing is armed then).
typedef int (*TamselFaultStartFunction)(const char* faults);
// Nothing counts or fails until the next start; the counts stay for TamselFaultTrace.
typedef void (*TamselFaultStopFunction)(void);
// While paused (1), calls neither count nor fail: a test's own work in the middle of a command.
typedef void (*TamselFaultPauseFunction)(int paused);
// The trace as TAMSEL_FAULT_TRACE would write it, into text (at most size bytes, ended by a
// NUL); returns its length.
typedef unsigned long (*TamselFaultTraceFunction)(char* text, unsigned long size);

#ifdef __cplusplus
}
#endif
