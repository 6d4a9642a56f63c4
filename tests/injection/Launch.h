#pragma once

// Starting a program with fault_injection.dll loaded into it before its main runs: started
// suspended, the module's path written into it (VirtualAllocEx, WriteProcessMemory), a thread
// of its own made to load it (CreateRemoteThread on LoadLibraryA, which kernel32 has at the
// same address in every process), and only then resumed.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

// CreateProcessA with these arguments, tried twice more, half a second apart, when it fails:
// wine on a busy machine now and then fails to start a process (ERROR_INTERNAL_ERROR). On
// failure, problem names the error.
bool StartProcess(const char* program, std::string& commandLine, bool inheritHandles, DWORD flags, const char* folder,
                  STARTUPINFOA& startup, PROCESS_INFORMATION& started, std::string& problem);

// program's command line: program and each argument quoted as the C runtime splits them.
std::string CommandLineOf(const std::string& program, const std::vector<std::string>& arguments);

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    std::string module;  // the path of fault_injection.dll
    std::string folder;  // the current folder of the program; "" for ours
    std::vector<std::pair<std::string, std::string>> environment;  // set for it, besides ours
    HANDLE out = nullptr;  // its standard output and error; nullptr for ours
    HANDLE err = nullptr;
};

// Starts the program with the module loaded and returns its process handle, running; nullptr
// with problem set when it could not be started or the module not loaded (it is then ended).
HANDLE StartInjected(const Launch& launch, std::string& problem);
