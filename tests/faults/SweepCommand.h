#pragma once

// The sweep of one command: a run without faults, then the trials of the plan, each checked.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "SweepPlan.h"
#include "SweepScenarios.h"

struct Figures {
    std::size_t runs = 0;
    std::set<std::string> functions;
    std::size_t callsCovered = 0;
    std::size_t findings = 0;
};
void Add(Figures& total, const Figures& figures);
// "TITLE: 12 runs, 3 functions, 9 calls covered, 0 findings", on stdout.
void Print(const std::string& title, const Figures& figures);
// "viv add A.viv b.bin big.bin", with the temporary files it names where it names them.
std::string Title(const Scenario& scenario);

// Runs the trials of the plan for scenario (the full plan or the bounded one) that chosen keeps,
// each checked, and returns what went wrong, one text per run; fails the test if the run
// without faults does not do what it must. The trials chosen are counted in figures.
std::vector<std::string> SweepCommand(const Scenario& scenario, bool full,
                                      const std::function<bool(const Trial&)>& chosen, Figures& figures);
