#include "SweepCommand.h"

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "FaultRun.h"

namespace {
// What a rewrite keeps of the file it replaces: the item without its content.
Item Attributes(Item item)
{
    item.content.clear();
    return item;
}
}  // namespace

void Add(Figures& total, const Figures& figures)
{
    total.runs += figures.runs;
    total.functions.insert(figures.functions.begin(), figures.functions.end());
    total.callsCovered += figures.callsCovered;
    total.findings += figures.findings;
}

void Print(const std::string& title, const Figures& figures)
{
    std::printf("%s: %zu runs, %zu functions, %zu calls covered, %zu findings\n", title.c_str(), figures.runs,
                figures.functions.size(), figures.callsCovered, figures.findings);
    std::fflush(stdout);
}

std::string Title(const Scenario& scenario)
{
    std::string title = "viv";
    for (const std::string& argument : scenario.arguments)
        title += " " + argument;
    if (scenario.fullFolder)
        title += " (into a full folder)";
    if (scenario.acl)
        title += " (archive with an ACL)";
    if (scenario.namedTemporaryFiles)
        title += " (named temporary files)";
    return title;
}

std::vector<std::string> SweepCommand(const Scenario& scenario, bool full,
                                      const std::function<bool(const Trial&)>& chosen, Figures& figures)
{
    std::vector<std::string> findings;
    const std::string root = WorkRoot();
    struct Removal {
        const std::string& path;
        ~Removal() { RemoveTree(path); }
    } removal{root};

    // The files every run starts from, made once; each run gets links to them (copies on
    // Windows).
    const std::string start = root + "/start";
    std::filesystem::create_directories(start);
    Prepare(scenario, start);
    const Snapshot before = Take(start);

    // After a run without faults: with the state before, what every file may be left as.
    Snapshot expected;
    RunOutcome cleanOutcome;
    RunAll(root, {RunRequest{scenario.arguments, {}, scenario.namedTemporaryFiles}}, 1,
           [&](std::size_t, const std::string& work) { LinkTree(start, work); },
           [&](std::size_t, const RunOutcome& outcome, const std::string& work) {
               cleanOutcome = outcome;
               expected = Take(work);
           });
    if (!(cleanOutcome.exited && cleanOutcome.status == 0 && cleanOutcome.err.empty())) {
        ADD_FAILURE() << "the run without faults: " << Ending(cleanOutcome) << ", " << cleanOutcome.err;
        return findings;
    }
    if (expected == before) {
        ADD_FAILURE() << "the run without faults changed nothing";
        return findings;
    }
    if (before.contains(scenario.target) &&
        Describe(Attributes(expected.at(scenario.target))) != Describe(Attributes(before.at(scenario.target)))) {
        ADD_FAILURE() << "the run without faults did not keep the archive's attributes: "
                      << Describe(Attributes(expected.at(scenario.target)));
        return findings;
    }
    // The library must have seen the calls every command makes, or the sweep proves nothing.
    for (const std::string& function : FunctionsAlwaysCalled()) {
        if (!cleanOutcome.calls.contains(function)) {
            ADD_FAILURE() << "no call of " << function << " was seen";
            return findings;
        }
    }

    std::vector<Trial> trials;
    for (const Trial& trial : PlanTrials(cleanOutcome.calls, full))
        if (chosen(trial))
            trials.push_back(trial);
    std::vector<RunRequest> requests;
    for (const Trial& trial : trials)
        requests.push_back(RunRequest{scenario.arguments, trial.faults, scenario.namedTemporaryFiles});
    std::set<std::pair<std::string, unsigned long>> covered;
    RunAll(root, requests, Jobs(), [&](std::size_t, const std::string& work) { LinkTree(start, work); },
           [&](std::size_t i, const RunOutcome& outcome, const std::string& work) {
               const Trial& trial = trials[i];
               ++figures.runs;
               figures.functions.insert(trial.faults[0].function);
               if (outcome.injected > 0)
                   covered.emplace(trial.faults[0].function, trial.faults[0].call);
               Snapshot after = Take(work);
               std::vector<std::string> problems =
                   Check(scenario, trial.faults[0], Lasting(trial), outcome, before, expected, after);
               // What a run could not remove, the next one must: the same command without faults,
               // from the files it starts from (an archive the failed run wrote all the same is
               // put back: remove and rename cannot be done twice) and what the failed run left
               // beside them, then leaves exactly what it leaves from the start.
               const bool failed = !(outcome.exited && outcome.status == 0);
               if (!LeftOver(before, expected, after).empty() || (Lasting(trial) && failed)) {
                   for (const auto& [path, item] : before)
                       if (!after.contains(path) || after.at(path) != item)
                           RestoreItem(start, work, path);
                   const std::string slot = std::filesystem::path(work).parent_path().string();
                   RunOutcome next = RunNow(RunRequest{scenario.arguments, {}, scenario.namedTemporaryFiles}, slot);
                   ++figures.runs;
                   const std::set<std::string> kept = SaidBy(outcome).oldCopyLeft
                                                          ? OldCopies(scenario.target, before, expected, after)
                                                          : std::set<std::string>();
                   for (const std::string& problem : CheckNextRun(next, expected, Take(work), kept))
                       problems.push_back("the next run without faults: " + problem);
               }
               if (!problems.empty()) {
                   std::string text = Title(scenario) + ": " + Describe(trial.faults) + ":";
                   for (const std::string& problem : problems)
                       text += "\n    " + problem;
                   findings.push_back(text);
               }
           });
    figures.callsCovered += covered.size();
    figures.findings += findings.size();
    return findings;
}
