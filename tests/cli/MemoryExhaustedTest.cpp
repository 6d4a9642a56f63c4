// viv.exe when memory runs out: every allocation from the nth of its main on fails, the C++
// runtime's own too (VivFailingMemory.cpp), n = 1, 2, ... up to the number a run with memory
// makes. Each run does the whole command, as a run with memory does, or says "Memory couldn't be
// allocated." and exits 1, with the archive as it was and nothing beside it: never a crash, and
// never a success that did less.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "FileSystem.h"
#include "VivRun.h"

namespace {
using Files = std::map<std::string, Bytes>;

std::string FailingProgram()
{
    return FolderPart(ProgramPath()) + "viv_failing_memory.exe";
}

// The files directly in folder, with their bytes; the folder out as its tree.
Files FilesIn(const TempFolder& folder)
{
    Files files;
    for (const std::string& name : folder.Names())
        if (name != "out")
            files[name] = ReadBytes(folder.File(name));
    return files;
}

// The allocations of a run with memory.
int AllocationsOf(const TempFolder& folder, const std::string& arguments)
{
    const std::string countPath = folder.File("count.txt");
    _putenv_s("TAMSEL_COUNT_ALLOCATIONS", countPath.c_str());
    RunProgram(folder, arguments, FailingProgram());
    _putenv_s("TAMSEL_COUNT_ALLOCATIONS", "");
    int count = std::atoi(ReadText(countPath).c_str());
    std::filesystem::remove(countPath);
    return count;
}

VivResult RunFailingFrom(const TempFolder& folder, const std::string& arguments, int nth)
{
    _putenv_s("TAMSEL_FAIL_ALLOCATION", std::to_string(nth).c_str());
    VivResult result = RunProgram(folder, arguments, FailingProgram());
    _putenv_s("TAMSEL_FAIL_ALLOCATION", "");
    return result;
}
}  // namespace

TEST(MemoryExhausted, VivSaysSoAndExits1)
{
    const Bytes archive = Archive({{"a", "aaa"}, {"b", "bb"}});
    const Bytes loose = BytesOf("new");
    const struct {
        std::string arguments;
        std::string out;  // of a run with memory
        Files after;      // the files beside, a.viv and new.txt before every run
        std::vector<std::string> tree;  // of the folder out
    } commands[] = {
        {"list a.viv", "3\ta\n2\tb\n", {{"a.viv", archive}, {"new.txt", loose}}, {}},
        {"add a.viv new.txt", "", {{"a.viv", Archive({{"a", "aaa"}, {"b", "bb"}, {"new.txt", "new"}})}, {"new.txt", loose}}, {}},
        {"remove a.viv a", "", {{"a.viv", Archive({{"b", "bb"}})}, {"new.txt", loose}}, {}},
        {"rename a.viv a c", "", {{"a.viv", Archive({{"c", "aaa"}, {"b", "bb"}})}, {"new.txt", loose}}, {}},
        {"create made.viv new.txt", "", {{"a.viv", archive}, {"made.viv", Archive({{"new.txt", "new"}})}, {"new.txt", loose}}, {}},
        {"extract a.viv -C out", "", {{"a.viv", archive}, {"new.txt", loose}}, {"a=aaa", "b=bb"}},
    };
    for (const auto& command : commands) {
        TempFolder folder;
        const Files before = {{"a.viv", archive}, {"new.txt", loose}};
        auto prepare = [&] {
            std::filesystem::remove_all(folder.path / "out");
            std::filesystem::remove(folder.File("made.viv"));
            WriteBytes(folder.File("a.viv"), archive);
            WriteBytes(folder.File("new.txt"), loose);
        };
        prepare();
        const int count = AllocationsOf(folder, command.arguments);
        EXPECT_GT(count, 5) << command.arguments;
        for (int nth = 1; nth <= count + 1; ++nth) {
            prepare();
            VivResult result = RunFailingFrom(folder, command.arguments, nth);
            const std::string run = command.arguments + ", allocation " + std::to_string(nth);
            std::vector<std::string> tree = std::filesystem::exists(folder.path / "out") ? Tree(folder.path / "out")
                                                                                        : std::vector<std::string>();
            if (nth > count) {
                EXPECT_EQ(result.status, 0) << run << ": no allocation failed";
            }
            if (result.status == 0) {
                EXPECT_EQ(result.out, command.out) << run;
                EXPECT_EQ(result.err, "") << run;
                EXPECT_TRUE(FilesIn(folder) == command.after) << run;
                EXPECT_EQ(tree, command.tree) << run;
                continue;
            }
            EXPECT_EQ(result.status, 1) << run;
            const std::size_t nameStart = command.arguments.find(' ') + 1;
            const std::string archiveName =
                command.arguments.substr(nameStart, command.arguments.find(' ', nameStart) - nameStart);
            EXPECT_TRUE(result.err == "viv: Memory couldn't be allocated.\n" ||
                        result.err == "viv: " + archiveName + ": Memory couldn't be allocated.\n")
                << run << ": " << result.err;
            EXPECT_TRUE(FilesIn(folder) == before) << run;
            // Extracted files are whole, or not there.
            for (const std::string& item : tree)
                EXPECT_TRUE(std::find(command.tree.begin(), command.tree.end(), item) != command.tree.end())
                    << run << ": " << item;
        }
    }
}
