// Two writers of one archive at once: the real programs started together each work on the
// result of the one before, and a change that another program makes between the read and the
// replace is refused, never lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "FailingCalls.h"
#include "FileSystem.h"
#include "NameEscape.h"
#include "VivRun.h"


using Strings = std::vector<std::string>;

namespace {
// The members' names, the first marked when it no longer holds its data.
Strings NamesIn(const std::string& archive, const std::string& firstData)
{
    Strings names;
    for (const std::string& member : Loaded(archive)) {
        const std::string name = member.substr(0, member.find('='));
        names.push_back(names.empty() && member != name + "=" + firstData ? name + " (other data)" : name);
    }
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

// Large enough that every run reads and writes for a while, so that the runs overlap.
TEST(TwoWriters, AddsStartedTogetherKeepEveryMember)
{
    TempFolder folder;
    const std::string big(24 * 1024 * 1024, 'b');
    WriteBytes(folder.File("a.viv"), Archive({{"big", big}}));
    Strings expected{"big"};
    for (int round = 0; round < 5; ++round) {
        Strings runs;
        for (int writer = 0; writer < 3; ++writer) {
            const std::string name = "m" + std::to_string(round) + std::to_string(writer);
            WriteBytes(folder.File(name), BytesOf(name));
            runs.push_back("add a.viv " + name);
            expected.push_back(name);
        }
        const std::vector<VivResult> results = RunProgramsAtOnce(folder, runs);
        // Each waits for the one before and adds to its result: none is refused, none lost.
        for (std::size_t writer = 0; writer < runs.size(); ++writer) {
            EXPECT_EQ(results[writer].status, 0)
                << "round " << round << ": " << runs[writer] << ": " << results[writer].err;
            EXPECT_EQ(results[writer].err, "") << "round " << round << ": " << runs[writer];
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(NamesIn(folder.File("a.viv"), big), expected) << "round " << round;
        for (int writer = 0; writer < 3; ++writer)
            std::filesystem::remove(folder.File("m" + std::to_string(round) + std::to_string(writer)));
        EXPECT_EQ(folder.Names(), Strings{"a.viv"}) << "round " << round;
    }
}

// Another program that cannot be held off (it does not ask for the lock) changes the archive
// while viv reads it: the replace is refused, and what the other program made stays.
TEST(TwoWriters, AChangeByAnotherProgramMeanwhileIsRefused)
{
    const struct {
        const char* name;
        std::function<void(const TempFolder&)> change;
    } cases[] = {
        {"replaced by a new file",
         [](const TempFolder& folder) {
             std::filesystem::rename(folder.File("a.viv"), folder.File("a.old"));
             WriteBytes(folder.File("a.viv"), Archive({{"theirs", "1"}}));
         }},
        {"moved away",
         [](const TempFolder& folder) { std::filesystem::rename(folder.File("a.viv"), folder.File("a.old")); }},
        {"grown in place",
         [](const TempFolder& folder) {
             Bytes grown = ReadBytes(folder.File("a.viv"));
             grown.push_back('+');
             WriteBytes(folder.File("a.viv"), grown);
         }},
        {"written in place, same length, another time",
         [](const TempFolder& folder) {
             const std::string path = folder.File("a.viv");
             const auto time = std::filesystem::last_write_time(path);
             WriteBytes(path, Archive({{"m", "0"}, {"n", "0"}}));
             std::filesystem::last_write_time(path, time - std::chrono::seconds(5));
         }},
    };
    for (const auto& c : cases) {
        for (const char* command : {"add", "remove", "rename"}) {
            TempFolder folder;
            const std::string archive = folder.File("a.viv");
            WriteBytes(archive, Archive({{"m", "1"}, {"n", "1"}}));
            WriteBytes(folder.File("n"), BytesOf("2"));
            const Strings arguments = std::string(command) == "add"      ? Strings{command, archive, folder.File("n")}
                                      : std::string(command) == "remove" ? Strings{command, archive, "n"}
                                                                         : Strings{command, archive, "n", "o"};
            // Before the first read, once the archive is open and held; what the change made
            // is kept to be compared with what is there at the end.
            Strings names;
            Bytes changed;
            VivResult result;
            bool changedBeforeTheRead = false;
            {
                BeforeCall before(FailingCall::fileRead, "/a.viv", [&] {
                    changedBeforeTheRead = true;
                    c.change(folder);
                    names = folder.Names();
                    if (std::filesystem::exists(archive))
                        changed = ReadBytes(archive);
                });
                result = Viv(arguments);
            }
            EXPECT_TRUE(changedBeforeTheRead) << c.name << ", " << command;
            EXPECT_EQ(result.status, 1) << c.name << ", " << command;
            EXPECT_EQ(result.err, "viv: File changed while it was read: " + EscapeName(archive) + "\n")
                << c.name << ", " << command;
            EXPECT_EQ(folder.Names(), names) << c.name << ", " << command;
            if (!changed.empty()) {
                EXPECT_EQ(ReadBytes(archive), changed) << c.name << ", " << command;
            }
        }
    }
}
