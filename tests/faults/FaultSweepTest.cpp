// Every call that viv makes to the system, failed in turn, on POSIX and on Windows. For each
// command, one run counts the calls of each function (the library's trace); then every call of
// every function is made to fail, once and from there on, and each run is checked: exit status 0
// with exactly the result of the run without faults, or 1 with messages that begin "viv: " and
// name a path or member; every file either as it was before or as the run without faults left
// it (the archive with its attributes: mode, owner and ACL, or Windows' attributes; extracted
// files whole), nothing else left behind. Where removals fail for good, a run may leave
// temporary files with the writer's mark, and the next run without faults must remove them.
// Interrupted and short transfers must be retried and succeed.
//
// ./test runs a bounded sample (the first calls of each function, a few of the later ones, one
// error each; on POSIX add and extract also with named temporary files): about 4,000 runs on
// POSIX, about 700 on Windows. TAMSEL_FULL_SWEEP=1 (or TAMSEL_WHOLE_SWEEP=1) runs every call
// with several errors, and on POSIX every command also with named temporary files.
// TAMSEL_SWEEP_JOBS sets how many runs go side by side (2).

#include <cstdio>

#include <gtest/gtest.h>

#include "SweepCommand.h"

namespace {
Figures totals;
std::size_t scenariosRun = 0;

class FaultSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweep, EveryFailureReported)
{
    const Scenario& scenario = GetParam();
    if (scenario.acl) {
        const std::string probe = WorkRoot();
        const bool acls = AclsWorkIn(probe);
        RemoveTree(probe);
        if (!acls)
            GTEST_SKIP() << "setfacl is missing, or the file system of " << probe << " has no ACLs";
    }
    Figures figures;
    const std::vector<std::string> findings =
        SweepCommand(scenario, FullSweep(), [](const Trial&) { return true; }, figures);
    for (const std::string& finding : findings)
        std::printf("FINDING %s\n", finding.c_str());
    Print(Title(scenario), figures);
    Add(totals, figures);
    ++scenariosRun;
    EXPECT_EQ(findings.size(), 0u) << "runs whose failure was lost or misreported, listed above";
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, ::testing::ValuesIn(Scenarios(FullSweep())),
                         [](const ::testing::TestParamInfo<Scenario>& param) { return TestName(param.param); });

// The sums over every command run in this process.
class Totals : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (scenariosRun > 1)
            Print("all commands", totals);
    }
};
const auto* const totalsPrinter = ::testing::AddGlobalTestEnvironment(new Totals);
}  // namespace
