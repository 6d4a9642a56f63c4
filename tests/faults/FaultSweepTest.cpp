// Every call that viv makes to the system, failed in turn. For each command, one run counts the
// calls of each function (the library's trace); then every call of every function is made to
// fail, once and from there on, and each run is checked: exit status 0 with exactly the result
// of the run without faults, or 1 with messages that begin "viv: " and name a path or member;
// every file either as it was before or as the run without faults left it (the archive with
// its mode, owner and ACL; extracted files whole), nothing else left behind. Where removals
// fail for good, a failed run may leave temporary files with the writer's mark, and the next
// run without faults must remove them. Interrupted and short transfers must be retried and
// succeed.
//
// ./test runs a bounded sample (the first calls of each function, a few of the later ones, one
// error each; add and extract also with named temporary files): about 4,000 runs.
// TAMSEL_FULL_SWEEP=1 runs every call with several errors, and every command also with named
// temporary files. TAMSEL_SWEEP_JOBS sets how many runs go side by side (2).

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "ErrorTexts.h"
#include "FaultRun.h"
#include "SweepScenarios.h"
#include "ToolTexts.h"

namespace {
bool FullSweep()
{
    const char* full = std::getenv("TAMSEL_FULL_SWEEP");
    return full && std::string(full) == "1";
}

unsigned Jobs()
{
    const char* jobs = std::getenv("TAMSEL_SWEEP_JOBS");
    int count = jobs ? std::atoi(jobs) : 2;
    return count > 0 ? static_cast<unsigned>(count) : 2u;
}

// The errors each function is failed with: the first in the bounded sweep, all in the full one.
// None that the caller rightly takes at its word for another result: ENOENT from a stat (no old
// file), EWOULDBLOCK from a lock, EPERM from fchown (the owner is given up, as documented),
// ENOTSUP from reading an ACL (the file system has none). EEXIST from a link or mkdir stays:
// taken for "the name is taken", it must still end well. EACCES and EPERM where the old file's
// ACL is read or the new one's set stay: the new file then has no group or other bits, which
// the checks accept.
std::vector<std::string> ErrorsFor(const std::string& function, bool full)
{
    static const std::map<std::string, std::vector<std::string>> errors = {
        {"open", {"EIO", "EACCES", "EMFILE"}},     {"openat", {"EIO", "EACCES", "EMFILE"}},
        {"opendir", {"EIO", "EACCES", "EMFILE"}},  {"fdopendir", {"EIO", "ENOMEM"}},
        {"fstat", {"EIO", "EACCES", "ENOMEM"}},    {"fstatat", {"EIO", "EACCES", "ENOMEM"}},
        {"stat", {"EIO", "EACCES", "ENOMEM"}},     {"lstat", {"EIO", "EACCES", "ENOMEM"}},
        {"write", {"EIO", "ENOSPC", "EDQUOT"}},    {"pwrite", {"EIO", "ENOSPC", "EDQUOT"}},
        {"flock", {"EIO", "ENOLCK"}},              {"fchmod", {"EIO", "EPERM"}},
        {"fchown", {"EIO"}},                       {"fsync", {"EIO", "ENOSPC"}},
        {"fdatasync", {"EIO", "ENOSPC"}},          {"syncfs", {"EIO", "ENOSPC"}},
        {"linkat", {"EIO", "EEXIST", "EPERM"}},    {"renameat", {"EIO", "EACCES"}},
        {"unlinkat", {"EIO", "EACCES"}},           {"mkdirat", {"EIO", "EEXIST", "EACCES"}},
        {"readlink", {"EIO", "EACCES"}},           {"access", {"EACCES", "ENOENT"}},
        {"readlinkat", {"EIO", "EACCES"}},         {"mkdir", {"EIO", "EACCES"}},
        {"fgetxattr", {"EIO", "EACCES"}},          {"fsetxattr", {"EIO", "ENOSPC", "EPERM"}},
        {"fremovexattr", {"EIO", "EPERM"}},        {"flistxattr", {"EIO", "ENOTSUP"}},
        {"dup", {"EMFILE"}},
        {"fcntl", {"EMFILE", "EIO"}},              {"malloc", {"ENOMEM"}},
    };
    auto found = errors.find(function);
    std::vector<std::string> chosen = found == errors.end() ? std::vector<std::string>{"EIO"} : found->second;
    if (!full)
        chosen.resize(1);
    return chosen;
}

bool Transfers(const std::string& function)
{
    return function == "read" || function == "pread" || function == "write" || function == "pwrite";
}

// Which calls of a function that is called count times are failed: all in the full sweep; in
// the bounded one the first few, some between, and the last.
std::vector<unsigned long> CallsToFail(unsigned long count, bool full, unsigned long first, unsigned long between)
{
    std::vector<unsigned long> calls;
    for (unsigned long n = 1; n <= count && (full || n <= first); ++n)
        calls.push_back(n);
    if (full || count <= first)
        return calls;
    for (unsigned long i = 1; i <= between; ++i) {
        unsigned long n = first + (count - first) * i / (between + 1);
        if (n > calls.back() && n < count)
            calls.push_back(n);
    }
    calls.push_back(count);
    return calls;
}

// What one run is made to suffer.
struct Trial {
    std::vector<Fault> faults;  // the first is the call swept
    bool removalsFail = false;  // every removal of a file fails as well
};

// A removal of the writer's own file needs the name looked at (fstatat) and removed (unlinkat),
// and a named file must have been looked at (fstat) to be known as its own. Where one of these
// fails for good, a failed run may leave a file that carries the writer's mark.
bool RemovalsMayFail(const Trial& trial)
{
    const Fault& swept = trial.faults[0];
    return trial.removalsFail ||
           (swept.from && (swept.function == "fstat" || swept.function == "fstatat" || swept.function == "unlinkat"));
}

// Every chosen call of every function the command made, failed once and from there on, with
// each error; a transfer also cut short and interrupted. Then each call failed once while
// every removal fails too: what the command cannot clean up must be cleaned up by the next run.
std::vector<Trial> PlanTrials(const std::map<std::string, unsigned long>& calls, bool full)
{
    std::vector<Trial> trials;
    for (const auto& [function, count] : calls) {
        for (unsigned long n : CallsToFail(count, full, 10, 3)) {
            for (const std::string& error : ErrorsFor(function, full)) {
                trials.push_back(Trial{{Fault{function, n, false, error}}});
                trials.push_back(Trial{{Fault{function, n, true, error}}});
            }
            if (Transfers(function)) {
                trials.push_back(Trial{{Fault{function, n, false, "half"}}});
                trials.push_back(Trial{{Fault{function, n, true, "half"}}});
                trials.push_back(Trial{{Fault{function, n, false, "EINTR"}}});
            }
        }
    }
    const Fault removalFails{"unlinkat", 1, true, "EIO"};
    for (const auto& [function, count] : calls) {
        if (function == removalFails.function)
            continue;
        for (unsigned long n : CallsToFail(count, full, 10, 3))
            trials.push_back(Trial{{Fault{function, n, false, ErrorsFor(function, false)[0]}, removalFails}, true});
    }
    return trials;
}

std::string WorkRoot()
{
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/tamsel-sweep-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no work folder in " + base);
    return pattern;
}

// The file at name in work as it was in start (a link to it, as LinkTree makes), or absent.
void PutBack(const std::string& start, const std::string& work, const std::string& name)
{
    const std::string path = work + "/" + name;
    std::filesystem::remove(path);
    if (std::filesystem::exists(start + "/" + name))
        std::filesystem::create_hard_link(start + "/" + name, path);
}

struct Figures {
    std::size_t runs = 0;
    std::set<std::string> functions;
    std::size_t callsCovered = 0;
    std::size_t findings = 0;
};
Figures totals;
std::size_t scenariosRun = 0;

void Print(const std::string& title, const Figures& figures)
{
    std::printf("%s: %zu runs, %zu functions, %zu calls covered, %zu findings\n", title.c_str(), figures.runs,
                figures.functions.size(), figures.callsCovered, figures.findings);
    std::fflush(stdout);
}

// "viv add A.viv b.bin big.bin", with the temporary files it names where it names them.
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

class FaultSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweep, EveryFailureReported)
{
    const Scenario& scenario = GetParam();
    const bool full = FullSweep();
    const std::string root = WorkRoot();
    struct Removal {
        const std::string& path;
        ~Removal() { RemoveTree(path); }
    } removal{root};
    if (scenario.acl && !AclsWorkIn(root))
        GTEST_SKIP() << "setfacl is missing, or the file system of " << root << " has no ACLs";

    // The files every run starts from, made once; each run gets links to them.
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
    ASSERT_TRUE(cleanOutcome.exited && cleanOutcome.status == 0 && cleanOutcome.err.empty())
        << "the run without faults: status " << cleanOutcome.status << ", " << cleanOutcome.err;
    ASSERT_NE(expected, before) << "the run without faults changed nothing";
    // The library must have seen the calls every command makes, or the sweep proves nothing.
    for (const char* function : {"malloc", "close", "fstat", "pread"})
        ASSERT_TRUE(cleanOutcome.calls.contains(function)) << "no call of " << function << " was seen";

    const std::vector<Trial> trials = PlanTrials(cleanOutcome.calls, full);
    std::vector<RunRequest> requests;
    for (const Trial& trial : trials)
        requests.push_back(RunRequest{scenario.arguments, trial.faults, scenario.namedTemporaryFiles});
    Figures figures;
    std::set<std::pair<std::string, unsigned long>> covered;
    std::vector<std::string> findings;
    RunAll(root, requests, Jobs(), [&](std::size_t, const std::string& work) { LinkTree(start, work); },
           [&](std::size_t i, const RunOutcome& outcome, const std::string& work) {
               const Trial& trial = trials[i];
               ++figures.runs;
               figures.functions.insert(trial.faults[0].function);
               if (outcome.injected > 0)
                   covered.emplace(trial.faults[0].function, trial.faults[0].call);
               Snapshot after = Take(work);
               std::vector<std::string> problems =
                   Check(scenario, trial.faults[0], RemovalsMayFail(trial), outcome, before, expected, after);
               // What a run could not remove, the next one must: the same command without faults
               // then leaves exactly what it leaves from the start. An archive that the failed
               // run wrote all the same (and said so) is put back first: remove and rename
               // cannot be done twice.
               if (RemovalsMayFail(trial) && !(outcome.exited && outcome.status == 0)) {
                   if (!scenario.target.empty())
                       PutBack(start, work, scenario.target);
                   const std::string slot = std::filesystem::path(work).parent_path().string();
                   RunOutcome next = RunNow(RunRequest{scenario.arguments, {}, scenario.namedTemporaryFiles}, slot);
                   ++figures.runs;
                   for (const std::string& problem : CheckNextRun(next, expected, Take(work)))
                       problems.push_back("the next run without faults: " + problem);
               }
               if (!problems.empty()) {
                   std::string text = Title(scenario) + ": " + Describe(trial.faults) + ":";
                   for (const std::string& problem : problems)
                       text += "\n    " + problem;
                   findings.push_back(text);
               }
           });
    figures.callsCovered = covered.size();
    figures.findings = findings.size();
    for (const std::string& finding : findings)
        std::printf("FINDING %s\n", finding.c_str());
    Print(Title(scenario), figures);
    totals.runs += figures.runs;
    totals.functions.insert(figures.functions.begin(), figures.functions.end());
    totals.callsCovered += figures.callsCovered;
    totals.findings += figures.findings;
    ++scenariosRun;
    EXPECT_EQ(findings.size(), 0u) << "runs whose failure was lost or misreported, listed above";
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, ::testing::ValuesIn(Scenarios(FullSweep())),
                         [](const ::testing::TestParamInfo<Scenario>& param) { return TestName(param.param); });

// The names of the dynamic symbols of a binary, as nm lists them, without their versions.
std::set<std::string> DynamicSymbols(const std::string& binary, const char* which)
{
    std::set<std::string> names;
    std::string command = std::string("nm -D --format=posix ") + which + " '" + binary + "'";
    std::FILE* listing = ::popen(command.c_str(), "r");
    if (!listing)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, listing)) {
        std::string name(line, std::strcspn(line, " @\n"));
        if (!name.empty())
            names.insert(name);
    }
    ::pclose(listing);
    return names;
}

// The sweep proves something only for the calls the library can fail: every function of the C
// library that viv imports is either one the library interposes or one that touches neither
// files, folders nor memory. A new call must be added to one or the other.
TEST(FaultInjection, InterposesEveryFileAndMemoryCallVivMakes)
{
    const std::set<std::string> harmless = {
        "__cxa_atexit", "__cxa_finalize", "__errno_location", "__gmon_start__", "_ITM_deregisterTMCloneTable",
        "_ITM_registerTMCloneTable", "__stack_chk_fail", "dirfd", "free", "geteuid", "getpid", "getuid", "getegid",
        "isatty", "fileno", "newlocale", "freelocale", "uselocale", "mbrtowc",
        // Sets the process's mask of new files' modes; it cannot fail.
        "umask",
        // The console, not files: stdout and stderr.
        "fwrite", "fflush", "ferror", "fputc", "fputs",
    };
    const std::set<std::string> interposed = DynamicSymbols(FAULT_LIBRARY, "--defined-only");
    const std::set<std::string> imported = DynamicSymbols(VIV_PROGRAM, "--undefined-only");
    ASSERT_TRUE(interposed.contains("openat") && imported.contains("fstatat")) << "nm gave no symbols";
    for (const std::string& name : imported) {
        // The C++ runtime, and the C library's functions of bytes and strings.
        bool runtime = name.starts_with("_Z") || name.starts_with("_Unwind") || name.starts_with("__cxa_") ||
                       name.starts_with("__gxx") || name.starts_with("mem") || name.starts_with("str");
        EXPECT_TRUE(runtime || harmless.contains(name) || interposed.contains(name))
            << name << ": a C library function viv imports that the fault library cannot fail";
    }
}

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
