// fault_run.exe [--module DLL] PROGRAM [ARGUMENT...]: runs the program with fault_injection.dll
// (by default the one beside fault_run.exe) loaded before its main, configured by the
// environment (FaultInjection.h), and exits with the program's exit code; 126 when it could
// not be started.
#include <cstdio>
#include <cstring>

#include "Launch.h"

int main(int argc, char** argv)
{
    Launch launch;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--module") == 0) {
        launch.module = argv[2];
        first = 3;
    } else {
        char self[MAX_PATH * 2];
        DWORD length = ::GetModuleFileNameA(nullptr, self, sizeof self);
        std::string path(self, length);
        launch.module = path.substr(0, path.find_last_of("\\/") + 1) + "fault_injection.dll";
    }
    if (first >= argc) {
        std::fputs("Usage: fault_run [--module DLL] PROGRAM [ARGUMENT...]\n", stderr);
        return 126;
    }
    launch.program = argv[first];
    launch.arguments.assign(argv + first + 1, argv + argc);
    std::string problem;
    HANDLE process = StartInjected(launch, problem);
    if (!process) {
        std::fprintf(stderr, "fault_run: %s\n", problem.c_str());
        return 126;
    }
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 126;
    ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    return static_cast<int>(code);
}
