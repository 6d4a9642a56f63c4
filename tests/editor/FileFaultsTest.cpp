// The editor's five file commands on the real dialog, with every call they make to the file
// functions and to the allocator failed in turn: fault_injection.dll is loaded into this test
// program, whose import table (and so the editor's code linked into it) it points at its
// stand-ins; the calls not failed go to Windows as usual. For each command one run counts its
// calls; then every chosen call of every function is failed, once and from there on, alone and
// with removals failing too, and each run is checked: the command succeeds with exactly the
// result of the run without faults, or shows one Error box with its own words and the path
// ("File couldn't be written:", or the reader's "File couldn't be opened:"; "Memory couldn't
// be allocated.") and keeps the document as it was (a failed Open leaves none, as always);
// every file is as before or as after success, nothing is left beside them but, where removals
// fail for good, files with the writer's mark, which the next Save, Save As or Export removes.
//
// ./test runs a bounded sample (the first calls of each function, one between, the last; one
// error each). TAMSEL_WHOLE_SWEEP=1 (or TAMSEL_FULL_SWEEP=1) fails every call with every error.

#include <algorithm>
#include <filesystem>

#include "EditorFixture.h"
#include "ErrorTexts.h"
#include "FaultInjection.h"
#include "SweepCommand.h"
#include "StatusTexts.h"

namespace {
// The module's exports, loaded once into this program.
struct Injection {
    TamselFaultStartFunction start = nullptr;
    TamselFaultStopFunction stop = nullptr;
    TamselFaultPauseFunction pause = nullptr;
    TamselFaultTraceFunction trace = nullptr;
};

template <typename Function>
Function Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const Injection& Module()
{
    static const Injection injection = [] {
        char self[MAX_PATH * 2];
        DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
        std::string path(self, length);
        path = path.substr(0, path.find_last_of("\\/") + 1) + "fault_injection.dll";
        Injection loaded;
        if (HMODULE module = LoadLibraryA(path.c_str())) {
            loaded.start = Export<TamselFaultStartFunction>(module, "TamselFaultStart");
            loaded.stop = Export<TamselFaultStopFunction>(module, "TamselFaultStop");
            loaded.pause = Export<TamselFaultPauseFunction>(module, "TamselFaultPause");
            loaded.trace = Export<TamselFaultTraceFunction>(module, "TamselFaultTrace");
        }
        return loaded;
    }();
    return injection;
}

struct EditorState {
    std::string status;
    std::string currentPath;
    bool documentOpen = false;
    std::vector<Row> rows;
    Members members;
    bool operator==(const EditorState&) const = default;
};

std::string Describe(const EditorState& state)
{
    return "status \"" + state.status + "\", path \"" + state.currentPath + "\", " +
           (state.documentOpen ? "open, " : "not open, ") + std::to_string(state.rows.size()) + " rows, " +
           std::to_string(state.members.size()) + " members";
}

// One of the five commands as the sweep runs it.
struct FileCommand {
    std::string name;
    int button = 0;
    std::string dialogTitle;  // its file dialog; "" for Save
    std::string chosen;       // the file chosen there (or saved by Save), relative to the folder
    bool reader = false;      // Open and Import: reads chosen; the others write it
};

const FileCommand openCommand{"Open", IDC_OPEN, "Open VIV file", "A.viv", true};
const FileCommand save{"Save", IDC_SAVE, "", "A.viv", false};
const FileCommand saveAs{"Save As", IDC_SAVE_AS, "Save VIV file", "C.viv", false};
const FileCommand importCommand{"Import", IDC_IMPORT, "Import file", "dir/three.bin", true};
const FileCommand exportCommand{"Export", IDC_EXPORT, "Export file", "out/big.bin", false};

Figures totals;
std::size_t commandsSwept = 0;

// The sums over every sweep run in this process.
class Totals : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (commandsSwept > 1)
            Print("editor, all commands", totals);
    }
};
const auto* const totalsPrinter = ::testing::AddGlobalTestEnvironment(new Totals);

// A trial chosen for a sweep: all of them, or those of a row.
using Chosen = std::function<bool(const Trial&)>;
bool Every(const Trial&)
{
    return true;
}
}  // namespace

class FileFaultsTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_TRUE(Module().start && Module().stop && Module().pause && Module().trace)
            << "fault_injection.dll was not loaded beside the test program";
        SetHarnessWorkHook([](bool working) { Module().pause(working ? 1 : 0); });
        start = folder.File("start");
        work = folder.File("work");
        std::filesystem::create_directories(start);
        std::filesystem::create_directories(work);
        Prepare(Scenario{}, start);
        LinkTree(start, work);
        AnswerEvery("Error", PressButton(IDOK));
    }

    void TearDown() override
    {
        Module().stop();
        SetHarnessWorkHook(nullptr);
        EditorTest::TearDown();
    }

    std::string InWork(const std::string& relative) const
    {
        return (std::filesystem::path(work) / std::filesystem::path(relative).make_preferred()).string();
    }

    EditorState State() const
    {
        return EditorState{Status(), documentState.currentPath, documentState.documentOpen, Rows(), TableMembers()};
    }

    // The command with these faults (none: only counted); what the module counted, and the
    // windows the command opened.
    RunOutcome Run(const FileCommand& command, const std::vector<Fault>& faults, std::vector<SeenWindow>& windows)
    {
        if (!command.dialogTitle.empty())
            AnswerEvery(command.dialogTitle, ChooseFile(InWork(command.chosen)));
        if (command.button == IDC_EXPORT)
            SelectRows({exportedRow});
        const std::string faultText = ::Describe(faults);
        if (!Module().start(faultText.c_str()))
            ADD_FAILURE() << "the module did not take " << faultText;
        Click(command.button);
        Module().stop();
        windows = TakeSeenWindows();
        char text[4096];
        Module().trace(text, sizeof text);
        RunOutcome outcome;
        outcome.exited = true;
        ReadTrace(text, outcome);
        for (const SeenWindow& window : windows) {
            if (window.caption == "Error") {
                outcome.status = 1;
                outcome.err += window.text + "\n";
            }
        }
        if (outcome.status != 1)
            outcome.status = 0;
        return outcome;
    }

    // The folder and the document as before the command: an imported member is removed again.
    void Reset(const Snapshot& before, const EditorState& stateBefore)
    {
        RestoreFiles(before);
        if (documentState.table.size() > stateBefore.members.size()) {
            SelectRows({static_cast<int>(documentState.table.size()) - 1});
            Click(IDC_REMOVE);
        }
    }

    // The files as before: what a run added goes, what it changed comes back.
    void RestoreFiles(const Snapshot& before)
    {
        const Snapshot now = Take(work);
        for (const auto& [path, item] : now)
            if (!before.contains(path))
                RemoveTree(InWork(path));
        for (const auto& [path, item] : before)
            if (!now.contains(path) || now.at(path) != item)
                RestoreItem(start, work, path);
    }

    // What is wrong with one run of command.
    std::vector<std::string> Check(const FileCommand& command, const Trial& trial, const RunOutcome& outcome,
                                   const std::vector<SeenWindow>& windows, const EditorState& stateBefore,
                                   const EditorState& stateAfterSuccess, const Snapshot& before,
                                   const Snapshot& expected, const Snapshot& after)
    {
        std::vector<std::string> problems;
        std::vector<SeenWindow> boxes;
        for (const SeenWindow& window : windows) {
            if (window.caption == "Error")
                boxes.push_back(window);
            else if (window.caption != command.dialogTitle)
                problems.push_back("a window: \"" + window.caption + "\" \"" + window.text + "\"");
        }
        const bool succeeded = boxes.empty();
        const std::string path = command.button == IDC_SAVE ? stateBefore.currentPath : InWork(command.chosen);
        // The old copy is named by its own path, which CheckFiles checks.
        const std::string_view oldCopyLeft = errorTexts::fileWrittenOldCopyLeft;
        const std::vector<std::string> writtenTexts = {TextWithPath(errorTexts::fileWrittenNotFlushed, path),
                                                       TextWithPath(errorTexts::fileWrittenNotClosed, path)};
        std::vector<std::string> texts = {std::string(errorTexts::memoryCouldntBeAllocated)};
        if (command.reader) {
            texts.push_back(TextWithPath(errorTexts::fileCouldntBeOpened, path));
        } else {
            texts.push_back(TextWithPath(errorTexts::fileCouldntBeWritten, path));
            texts.insert(texts.end(), writtenTexts.begin(), writtenTexts.end());
        }
        if (boxes.size() > 1)
            problems.push_back(std::to_string(boxes.size()) + " Error boxes");
        Said said;
        for (const SeenWindow& box : boxes) {
            const bool oldCopy = !command.reader && box.text.starts_with(oldCopyLeft);
            if (std::find(texts.begin(), texts.end(), box.text) == texts.end() && !oldCopy)
                problems.push_back("the Error box says: " + box.text);
            if (std::find(writtenTexts.begin(), writtenTexts.end(), box.text) != writtenTexts.end())
                said.writtenAnyway = true;
            if (oldCopy) {
                said.writtenAnyway = said.oldCopyLeft = true;
                said.oldCopyNamed.push_back(box.text.substr(oldCopyLeft.size()));
            }
        }
        if (succeeded && outcome.unflushed > 0)
            problems.push_back("succeeded after a failed flush or close of a written file");
        if (trial.faults[0].error == "half" && !succeeded)
            problems.push_back("a short transfer was not retried");

        const EditorState state = State();
        const EditorState noDocument{std::string(statusTexts::noFileOpened), "", false, {}, {}};
        // Open changes nothing before it has the path, and leaves no document after.
        std::vector<EditorState> wanted = {succeeded ? stateAfterSuccess : stateBefore};
        if (!succeeded && command.button == IDC_OPEN)
            wanted.push_back(noDocument);
        if (std::find(wanted.begin(), wanted.end(), state) == wanted.end())
            problems.push_back("the editor: " + Describe(state) + "; expected " + Describe(wanted.back()));
        const std::string target = command.reader ? "" : command.chosen;
        CheckFiles(target, succeeded, Lasting(trial), false, said, before, expected, after, problems);
        if (!problems.empty())
            for (const SeenWindow& box : boxes)
                problems.push_back("Error box: " + box.text);
        return problems;
    }

    // Sweeps command over the trials chosen of the plan (full: every call with every error);
    // fails the test with every finding.
    void Sweep(const FileCommand& command, bool full = FullSweep(), const Chosen& chosen = Every)
    {
        OpenFor(command);
        const Snapshot before = Take(work);
        const EditorState stateBefore = State();
        std::vector<SeenWindow> windows;
        const RunOutcome clean = Run(command, {}, windows);
        ASSERT_EQ(clean.status, 0) << "the run without faults: " << clean.err;
        const Snapshot expected = Take(work);
        const EditorState stateAfterSuccess = State();
        if (command.reader)
            ASSERT_EQ(expected, before) << "a reader wrote";
        else
            ASSERT_NE(expected, before) << "the run without faults wrote nothing";
        for (const char* function : {"malloc", "CreateFileA", "CloseHandle"})
            ASSERT_TRUE(clean.calls.contains(function)) << "no call of " << function << " was seen";
        Reset(before, stateBefore);

        Figures figures;
        std::set<std::pair<std::string, unsigned long>> covered;
        std::vector<std::string> findings;
        for (const Trial& trial : PlanTrials(clean.calls, full)) {
            if (!chosen(trial))
                continue;
            const EditorState stateAtStart = State();
            const RunOutcome outcome = Run(command, trial.faults, windows);
            ++figures.runs;
            figures.functions.insert(trial.faults[0].function);
            if (outcome.injected > 0)
                covered.emplace(trial.faults[0].function, trial.faults[0].call);
            const Snapshot after = Take(work);
            std::vector<std::string> problems = Check(command, trial, outcome, windows, stateAtStart, stateAfterSuccess,
                                                      before, expected, after);
            // What a run could not remove, the next run without faults must.
            if (!command.reader && !LeftOver(before, expected, after).empty()) {
                const Snapshot now = Take(work);
                for (const auto& [path, item] : before)
                    if (!now.contains(path) || now.at(path) != item)
                        RestoreItem(start, work, path);
                bool oldCopyLeft = false;
                for (const SeenWindow& window : windows)
                    oldCopyLeft = oldCopyLeft || window.text.starts_with(errorTexts::fileWrittenOldCopyLeft);
                const std::set<std::string> kept =
                    oldCopyLeft ? OldCopies(command.chosen, before, expected, after) : std::set<std::string>();
                const RunOutcome next = Run(command, {}, windows);
                ++figures.runs;
                for (const std::string& problem : CheckNextRun(next, expected, Take(work), kept))
                    problems.push_back("the next run without faults: " + problem);
            }
            if (!problems.empty()) {
                std::string text = command.name + ": " + ::Describe(trial.faults) + ":";
                for (const std::string& problem : problems)
                    text += "\n    " + problem;
                findings.push_back(text);
            }
            Reset(before, stateBefore);
        }
        figures.callsCovered = covered.size();
        figures.findings = findings.size();
        for (const std::string& finding : findings)
            ADD_FAILURE() << finding;
        Print("editor " + command.name, figures);
        Add(totals, figures);
        ++commandsSwept;
    }

    // The document every command starts from: A.viv opened; for Save and Save As with a member
    // removed, so that what they write differs from it.
    void OpenFor(const FileCommand& command)
    {
        CreateMainDialog(InWork("A.viv"));
        ASSERT_TRUE(documentState.documentOpen);
        if (command.button == IDC_SAVE || command.button == IDC_SAVE_AS) {
            SelectRows({1});
            Click(IDC_REMOVE);
        }
        ASSERT_TRUE(TakeSeenWindows().empty());
    }

    std::string start;
    std::string work;
    int exportedRow = 4;  // big.bin, of two chunks
};

TEST_F(FileFaultsTest, OpenReportsEveryFailure)
{
    Sweep(openCommand);
}

TEST_F(FileFaultsTest, SaveReportsEveryFailure)
{
    Sweep(save);
}

TEST_F(FileFaultsTest, SaveAsReportsEveryFailure)
{
    Sweep(saveAs);
}

TEST_F(FileFaultsTest, ImportReportsEveryFailure)
{
    Sweep(importCommand);
}

TEST_F(FileFaultsTest, ExportReportsEveryFailure)
{
    Sweep(exportCommand);
}

// Rows, one for each fault of the editor's Save that the sweep found, over every call of the
// functions concerned.

// Allocations that fail, once or from a call on, inside the C++ runtime too: "Memory couldn't
// be allocated.", and the document stays. (Under MinGW's posix thread model the first failure
// inside the runtime's own locks crashed the program, and failures that went on ended it.)
TEST_F(FileFaultsTest, SaveWhenMemoryRunsOutKeepsTheDocument)
{
    Sweep(save, true, [](const Trial& trial) { return trial.faults.size() == 1 && trial.faults[0].function == "malloc"; });
}

// A write that fails and a removal of the temporary file that fails too: the file is removed
// another way, or, while removals keep failing, stays marked for the next Save to remove.
TEST_F(FileFaultsTest, FailedWriteAndFailingCleanUpLeaveNoFile)
{
    Sweep(save, true, [](const Trial& trial) { return trial.removalsFail && trial.faults[0].function == "WriteFile"; });
}
