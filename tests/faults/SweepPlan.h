#pragma once

// What the fault sweep fails, the same on both systems: which calls of which functions, with
// which errors, alone or with every removal failing too. The system's own part (its functions'
// errors, its transfers, its removals) is in SweepPlatform_posix.cpp and SweepPlatform_win.cpp.

#include <map>
#include <string>
#include <vector>

#include "FaultRun.h"

// TAMSEL_FULL_SWEEP=1 or TAMSEL_WHOLE_SWEEP=1: every call, with every error.
bool FullSweep();
// TAMSEL_SWEEP_JOBS: how many runs go side by side (2).
unsigned Jobs();

// What one run is made to suffer.
struct Trial {
    std::vector<Fault> faults;  // the first is the call swept
    bool removalsFail = false;  // removals of files fail as well
};
// Removals that fail for good (StopsRemovals): the program may be unable to remove what it made.
bool Lasting(const Trial& trial);

// Which calls of a function that is called count times are failed: all in the full sweep; in
// the bounded one the first few, some between, and the last.
std::vector<unsigned long> CallsToFail(unsigned long count, bool full, unsigned long first, unsigned long between);

// Every chosen call of every function the command made, failed once and from there on, with
// each error; a transfer also cut short (and, on POSIX, interrupted). Then each chosen call failed
// once while removals fail too: what the command cannot clean up must be cleaned up by the next
// run.
std::vector<Trial> PlanTrials(const std::map<std::string, unsigned long>& calls, bool full);

// ---- the system's part

// The errors function is failed with: the first in the bounded sweep, all in the full one; none
// for a function that is not swept on its own. None that the caller rightly takes at its word
// for another result (a lookup's "not found", a lock that is held).
std::vector<std::string> ErrorsFor(const std::string& function, bool full);
// The faults of a transfer besides its errors (a short one, an interrupted one); none for
// other functions.
std::vector<Fault> TransferFaults(const std::string& function, unsigned long call);
// The failures of removals that go with each swept call in turn.
std::vector<Fault> RemovalFailures();
// A fault that leaves the program no way to remove a file it made, from its call on.
bool StopsRemovals(const Fault& fault);
// Functions that every command calls: a trace without them means the library saw nothing.
std::vector<std::string> FunctionsAlwaysCalled();
// Which calls of each function the bounded sweep fails: the first few, some between them and
// the last, and the last; with removals failing too, fewer.
struct Sample {
    unsigned long first = 0;
    unsigned long between = 0;
    unsigned long firstWithRemovals = 0;
    unsigned long betweenWithRemovals = 0;
};
Sample BoundedSample();
// A new empty folder for one command's runs.
std::string WorkRoot();
