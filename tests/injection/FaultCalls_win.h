#pragma once

// Inside fault_injection.dll: what its stand-ins (StandIns_win.c) and its counting
// (FaultInjection_win.c) share.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdbool.h>
#include <stddef.h>

#include "HookedFunctions.h"

// Besides the hooked functions: every allocation as "malloc", and two that stand for calls of
// other functions (FaultInjection.h).
#define FUNCTIONS(X) TAMSEL_HOOKED_FILE_FUNCTIONS(X) X(malloc) X(removal) X(disposition)
#define AS_ENUM(name) f_##name,
#define AS_NAME(name) #name,
enum Function { FUNCTIONS(AS_ENUM) functionCount };

enum { errorHalf = -1 };

// Counts the call; true when it is to fail (the last error is then set, unless it is to be
// short). subject is what the list of calls names: a path, a handle, or NULL.
bool Fails(enum Function function, const char* subject);
// The error of the fault that struck last: a Windows error, or errorHalf.
long LastFaultError(void);
// For a transfer that fails: true when it is to move half its bytes instead.
bool Short(bool fails);
DWORD Half(DWORD count);
// A flush, or a close of a handle written to, that was made to fail: data may be lost.
void CountUnflushed(void);
// Handles written to since they were opened.
void MarkWritten(HANDLE handle, bool written);
bool WasWritten(HANDLE handle);

// Whether calls are listed (TAMSEL_FAULT_CALLS); text without the heap for the list.
bool LoggingCalls(void);
size_t Append(char* text, size_t length, size_t size, const char* piece);
size_t AppendNumber(char* text, size_t length, size_t size, unsigned long long value, unsigned base);
const char* HandleText(char* text, size_t size, HANDLE handle);

// Points the import tables of the program and of every other module of ours (not self, nor
// any system DLL) at the stand-ins.
void PatchModules(HMODULE self);
