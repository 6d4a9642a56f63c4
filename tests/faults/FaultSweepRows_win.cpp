// Rows of the Windows sweep, one for each fault of viv.exe it found: each runs the trials that
// met the fault, over every call of the functions concerned rather than a sample.

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "ErrorTexts.h"
#include "SweepCommand.h"

namespace {
struct Row {
    std::string scenario;  // the name of one of Scenarios()
    std::function<bool(const Trial&)> chosen;
};

Scenario Named(const std::string& name)
{
    for (const Scenario& scenario : Scenarios(true))
        if (scenario.name == name)
            return scenario;
    throw std::runtime_error("no scenario " + name);
}

void ExpectNoFindings(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        Figures figures;
        const Scenario scenario = Named(row.scenario);
        const std::vector<std::string> findings = SweepCommand(scenario, true, row.chosen, figures);
        EXPECT_GT(figures.runs, 0u) << Title(scenario) << ": no trial was chosen";
        for (const std::string& finding : findings)
            ADD_FAILURE() << finding;
        Print(Title(scenario), figures);
    }
}

// The work folder of a test that runs viv itself, removed at the end.
struct RemovedAtEnd {
    const std::string& path;
    ~RemovedAtEnd() { RemoveTree(path); }
};

// Trials of one fault of these functions, alone, with its first error.
std::function<bool(const Trial&)> Alone(std::set<std::string> functions)
{
    return [functions](const Trial& trial) {
        const Fault& fault = trial.faults[0];
        return trial.faults.size() == 1 && functions.contains(fault.function) &&
               fault.error == ErrorsFor(fault.function, false)[0];
    };
}
}  // namespace

// When malloc fails, the program says so and ends with 1, never crashes nor claims success:
// neither a single failure inside the first call of a function that makes a function-local
// static (thread-safe in MinGW's posix thread model, whose mutexes allocate unchecked), nor
// allocations that keep failing, which the runtime's emergency pool for exceptions once met
// with a recursion that ended the process with 0 and no output.
TEST(WindowsFaultRows, MemoryRunningOutIsReported)
{
    ExpectNoFindings({{"Add", Alone({"malloc"})}, {"ExtractEmpty", Alone({"malloc"})}});

    // list writes nothing: its whole result is its ending.
    const std::string root = WorkRoot();
    const RemovedAtEnd removal{root};
    std::filesystem::create_directories(root + "\\slot\\work");
    Prepare(Named("Add"), root + "\\slot\\work");
    const RunRequest clean{{"list", "A.viv"}, {}, false};
    const RunOutcome counted = RunNow(clean, root + "\\slot");
    ASSERT_EQ(counted.status, 0) << counted.err;
    ASSERT_GT(counted.calls.count("malloc"), 0u);
    // One line: "viv: Memory couldn't be allocated.", or with the archive's name.
    const std::string memory = std::string(errorTexts::memoryCouldntBeAllocated) + "\n";
    for (unsigned long n = 1; n <= counted.calls.at("malloc"); ++n) {
        RunOutcome outcome = RunNow(RunRequest{clean.arguments, {Fault{"malloc", n, true, "ENOMEM"}}, false},
                                    root + "\\slot");
        const std::string& err = outcome.err;
        EXPECT_TRUE(outcome.exited && outcome.status == 1 && err.starts_with("viv: ") && err.ends_with(memory) &&
                    err.find('\n') == err.size() - 1)
            << "viv list A.viv, malloc " << n << " from: " << Ending(outcome) << ", " << err;
    }
}

// A write that fails and the removal of its temporary file that fails too: the file is removed
// another way (by name, once it is closed), or, while removals keep failing, stays marked for
// the next run to remove.
TEST(WindowsFaultRows, FailedWriteAndFailingCleanUpLeaveNoFile)
{
    auto writeAndRemoval = [](const Trial& trial) {
        return trial.removalsFail && trial.faults[0].function == "WriteFile";
    };
    ExpectNoFindings({{"Add", writeAndRemoval}, {"CreateNew", writeAndRemoval}, {"ExtractEmpty", writeAndRemoval}});
}

// A message gives the cause that was met: a file whose length cannot be read after it was
// copied did not change ("File changed while it was read:"), a folder that exists but cannot be
// opened or examined was not "couldn't be created".
TEST(WindowsFaultRows, MessagesNameTheCallThatFailed)
{
    ExpectNoFindings({{"Add", Alone({"GetFileSizeEx"})},
                      {"CreateFolder", Alone({"GetFileSizeEx"})},
                      {"ExtractFull", Alone({"CreateFileA", "GetFileInformationByHandle", "GetFileInformationByHandleEx"})}});
}

// A replace that fails halfway (the old archive gone to the backup name, the new one not in its
// place) and whose way back fails too: the old archive stays whole under the backup name, and
// the message names that file by its full path, for the user to give it its name again.
TEST(WindowsFaultRows, AnOldArchiveThatCannotGoBackIsNamed)
{
    const std::string root = WorkRoot();
    const RemovedAtEnd removal{root};
    const std::string work = root + "\\slot\\work";
    std::filesystem::create_directories(work);
    const Scenario add = Named("Add");
    Prepare(add, work);
    const std::string original = Take(work).at("A.viv").content;
    ASSERT_FALSE(original.empty());
    const RunOutcome outcome =
        RunNow(RunRequest{add.arguments,
                          {Fault{"ReplaceFileA", 1, false, "ERROR_UNABLE_TO_MOVE_REPLACEMENT_2"},
                           Fault{"MoveFileExA", 1, true, "ERROR_ACCESS_DENIED"}},
                          false},
               root + "\\slot");
    EXPECT_TRUE(outcome.exited && outcome.status == 1) << Ending(outcome);
    const std::string text = "viv: " + std::string(errorTexts::fileNotWrittenOldCopyLeft.substr(
                                           0, errorTexts::fileNotWrittenOldCopyLeft.size() - 1)) + " ";
    ASSERT_TRUE(outcome.err.starts_with(text) && outcome.err.ends_with("\n")) << outcome.err;
    // The path as the message escapes it: a backslash doubled.
    std::string named = outcome.err.substr(text.size(), outcome.err.size() - text.size() - 1);
    for (std::size_t at = named.find("\\\\"); at != std::string::npos; at = named.find("\\\\", at + 1))
        named.erase(at, 1);
    const std::filesystem::path copy(named);
    EXPECT_TRUE(copy.is_absolute()) << named;
    EXPECT_TRUE(std::filesystem::equivalent(copy.parent_path(), work)) << named;
    const Snapshot after = Take(work);
    EXPECT_FALSE(after.contains("A.viv"));
    int temporary = 0;
    for (const auto& [path, item] : after)
        temporary += path.starts_with("~");
    EXPECT_EQ(temporary, 1) << "only the old copy is left of the writer's files";
    const auto left = after.find(copy.filename().string());
    ASSERT_NE(left, after.end()) << named;
    EXPECT_EQ(left->second.content, original) << named;
}
