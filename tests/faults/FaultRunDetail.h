#pragma once

// Inside FaultRun: what each system provides for RunAll and RunNow (FaultRun_posix.cpp,
// FaultRun_win.cpp).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FaultRun.h"

// A run of viv in slot + "/work", its output in slot + "/out" and "/err", its trace in
// slot + "/trace".
struct RunningProcess {
    std::intptr_t id = 0;  // a process id, or a process's HANDLE
    std::string slot;
    std::uint64_t started = 0;  // milliseconds, where the system needs it for the time allowed
};
RunningProcess StartRun(const RunRequest& request, const std::string& slot);
// Waits until one of running has ended (or is ended, its time being up) and returns its
// position in running and what it left.
std::pair<std::size_t, RunOutcome> WaitForOne(const std::vector<RunningProcess>& running);
