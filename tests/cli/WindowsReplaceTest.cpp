// What rewriting an archive keeps on Windows: its hidden and system attributes; a read-only
// archive is refused as Windows refuses it; and a user's file whose name follows the writer's
// rule for temporary files is never taken for one.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "FailingCalls.h"
#include "FileSystem.h"
#include "NameEscape.h"
#include "TemporaryName.h"
#include "VivRun.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

using Strings = std::vector<std::string>;

namespace {
DWORD Attributes(const std::string& path)
{
    return GetFileAttributesA(path.c_str());
}

Strings Sorted(Strings names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Every command that writes an archive or files, run on archive, with f beside it.
std::vector<Strings> WritingCommands(const std::string& archive, const std::string& f, const std::string& out)
{
    return {{"add", archive, f},         {"remove", archive, "f"}, {"add", archive, f},
            {"rename", archive, "f", "g"}, {"create", archive, f},   {"extract", archive, "-C", out}};
}
}  // namespace

TEST(WindowsReplace, KeepsAHiddenArchiveHidden)
{
    for (DWORD attributes : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)}) {
        TempFolder folder;
        std::string archive = folder.File("a.viv");
        WriteBytes(archive, Archive({{"old", "1"}}));
        WriteBytes(folder.File("f"), BytesOf("f"));
        ASSERT_TRUE(SetFileAttributesA(archive.c_str(), attributes));
        for (const Strings& command : WritingCommands(archive, folder.File("f"), folder.File(""))) {
            if (command[0] == "extract")
                continue;
            VivResult result = Viv(command);
            EXPECT_EQ(result.status, 0) << command[0] << " " << result.err;
            EXPECT_EQ(Attributes(archive) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), attributes) << command[0];
        }
        EXPECT_EQ(Loaded(archive), Strings{"f=f"});
        // The real program too.
        VivResult result = RunProgram(folder, "add a.viv f");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Attributes(archive) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), attributes);
        EXPECT_EQ(folder.Names(), (Strings{"a.viv", "f"}));
    }
}

// Refused as Windows refuses it, under wine too (whose MoveFileEx would replace it): the
// archive, and a read-only file where extract would write, stay as they were.
TEST(WindowsReplace, RefusesAReadOnlyArchive)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    const Bytes original = Archive({{"f", "old"}});
    WriteBytes(archive, original);
    WriteBytes(folder.File("f"), BytesOf("f"));
    ASSERT_TRUE(SetFileAttributesA(archive.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA(folder.File("f").c_str(), FILE_ATTRIBUTE_READONLY));
    for (const Strings& command : WritingCommands(archive, folder.File("f"), folder.File(""))) {
        VivResult result = Viv(command);
        EXPECT_EQ(result.status, 1) << command[0];
        // extract replaces what stands in its way, and says no more than that it could not.
        const std::string expected = command[0] == "extract"
                                         ? "viv: File couldn't be written: " + EscapeName(JoinPath(folder.File(""), "f")) + "\n"
                                         : "viv: File couldn't be written: " + EscapeName(archive) + "\nviv: The file is read-only.\n";
        EXPECT_EQ(result.err, expected) << command[0];
        EXPECT_EQ(ReadBytes(archive), original) << command[0];
        EXPECT_EQ(ReadBytes(folder.File("f")), BytesOf("f")) << command[0];
    }
    VivResult result = RunProgram(folder, "add a.viv f");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "viv: File couldn't be written: a.viv\nviv: The file is read-only.\n");
    EXPECT_EQ(ReadBytes(archive), original);
    EXPECT_TRUE(Attributes(archive) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(folder.Names(), (Strings{"a.viv", "f"}));
    SetFileAttributesA(archive.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(folder.File("f").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A user's file of a name the writer could have chosen, beside the archive and in the folders
// extract writes into, survives every command.
TEST(WindowsReplace, LeavesAUsersFileOfATemporaryName)
{
    const std::string users = TemporaryName(0x1234);
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    std::string out = folder.File("out");
    std::filesystem::create_directories(folder.path / "out" / "sub");
    WriteBytes(archive, Archive({{"old", "1"}, {"sub\\s", "s"}}));
    WriteBytes(folder.File("f"), BytesOf("f"));
    const Strings usersFiles = {folder.File(users), JoinPath(out, users), JoinPath(out, "sub\\" + users)};
    for (const std::string& where : usersFiles)
        WriteBytes(where, BytesOf("the user's own"));
    for (const Strings& command :
         {Strings{"extract", archive, "-C", out}, Strings{"add", archive, folder.File("f")},
          Strings{"remove", archive, "f"}, Strings{"rename", archive, "old", "new"},
          Strings{"extract", archive, "-C", out}, Strings{"create", folder.File("b.viv"), folder.File("f")},
          Strings{"create", archive, folder.File("f")}, Strings{"extract", archive, "-C", folder.File("")}}) {
        VivResult result = Viv(command);
        EXPECT_EQ(result.status, 0) << command[0] << " " << result.err;
        for (const std::string& where : usersFiles)
            EXPECT_EQ(ReadText(where), "the user's own") << command[0] << " " << where;
    }
    EXPECT_EQ(folder.Names(), Sorted({users, "a.viv", "b.viv", "f", "out"}));
    EXPECT_EQ(Tree(out), Sorted({"new=1", "old=1", "sub/", "sub/" + users + "=the user's own", "sub/s=s",
                                 users + "=the user's own"}));
}

// Whatever call of a write that makes or changes a file fails, also when the removal of the
// written file by name fails after it, no file is left beside the archive or in the folder
// extract writes into. Only a failed flush after the replace leaves the archive written, and
// says so.
TEST(WindowsReplace, AFailedWriteLeavesNoFileWhenDeleteFileFails)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    const Bytes original = Archive({{"old", "1"}});
    WriteBytes(folder.File("f"), BytesOf("f"));
    for (const Strings& command : {Strings{"add", archive, folder.File("f")},
                                   Strings{"create", archive, folder.File("f")}, Strings{"extract", archive, "-C", out}}) {
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, 100) << command[0] << " never ran clean";
            WriteBytes(archive, original);
            std::filesystem::remove_all(out);
            std::filesystem::create_directory(out);
            VivResult result;
            int failed = 0;
            {
                const std::string inside = Inside(folder.Name());
                // Armed first: DeleteFileA fails every time, and is not among the calls that fail
                // in turn; so is the removal through a handle, which works.
                CallFailure nameRemovals(FailingCall::fileDeleted, inside, 0, true);
                CallFailure handleRemovals(FailingCall::fileDisposed, inside, 0, false);
                CallFailure failure(FailingCall::fileChanged, inside, nth);
                result = Viv(command);
                failed = FailedCalls(FailingCall::fileChanged);
            }
            EXPECT_EQ(folder.Names(), (Strings{"a.viv", "f", "out"})) << command[0] << " call " << nth;
            if (result.status == 0) {
                EXPECT_EQ(Tree(out), command[0] == "extract" ? Strings{"old=1"} : Strings{}) << command[0];
                if (failed == 0)
                    break;
                continue;
            }
            if (result.err == "viv: File was written, but couldn't be flushed to disk: " + EscapeName(archive) + "\n") {
                EXPECT_NE(ReadBytes(archive), original) << command[0] << " call " << nth;
                continue;
            }
            EXPECT_EQ(ReadBytes(archive), original) << command[0] << " call " << nth;
            EXPECT_EQ(Tree(out), Strings{}) << command[0] << " call " << nth;
        }
    }
}

// The writer's own calls on its files (names ending in .tmp) failing from the nth on:
// SetFileInformationByHandle, through which it removes and marks them, alone, with DeleteFileA,
// with SetFileAttributesA too, and after a failed WriteFile. Each run leaves the archive as it
// was or as written, and beside it nothing, or, where removals failed, temporary files with the
// writer's mark, which the next write removes; where nothing could be removed nor marked after
// the archive was written, the old archive under a temporary name, and the message says so, or
// where nothing could be removed nor marked after the written file lost its mark, that file.
TEST(WindowsReplace, TheWritersFilesGoWhenItsCallsFail)
{
    const struct {
        std::string name;
        std::vector<FailingCall> lasting;  // failing on every call besides
        bool leavesMarked;                 // files with the writer's mark may stay
        bool leavesOldCopy;                // the old archive may stay, unmarked and reported
    } rows[] = {
        {"SetFileInformationByHandle", {}, false, false},
        {"and DeleteFileA", {FailingCall::fileDeleted}, true, false},
        {"and DeleteFileA and SetFileAttributesA", {FailingCall::fileDeleted, FailingCall::attributesSet}, true, true},
        {"after a failed WriteFile", {FailingCall::fileWritten}, false, false},
    };
    constexpr DWORD writersMark = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    std::string out = folder.File("out");
    const Bytes original = Archive({{"old", "1"}});
    WriteBytes(folder.File("f"), BytesOf("f"));
    for (const auto& row : rows) {
        bool sawMarked = false;
        bool sawOldCopy = false;
        for (const Strings& command : {Strings{"add", archive, folder.File("f")},
                                       Strings{"create", folder.File("new.viv"), folder.File("f")},
                                       Strings{"extract", archive, "-C", out}}) {
            const Bytes expected = command[0] == "add" ? Archive({{"old", "1"}, {"f", "f"}}) : original;
            const Bytes writing = command[0] == "add"      ? expected
                                  : command[0] == "create" ? Archive({{"f", "f"}})
                                                           : BytesOf("1");
            for (int nth = 1;; ++nth) {
                const std::string run = row.name + ", " + command[0] + ", call " + std::to_string(nth);
                ASSERT_LT(nth, 20) << run << ": the calls never ran out";
                WriteBytes(archive, original);
                std::filesystem::remove(folder.File("new.viv"));
                std::filesystem::remove_all(out);
                std::filesystem::create_directory(out);
                VivResult result;
                int struck = 0;
                {
                    std::vector<std::unique_ptr<CallFailure>> lasting;
                    for (FailingCall call : row.lasting)
                        lasting.push_back(std::make_unique<CallFailure>(call, ".tmp", 1, true));
                    CallFailure failure(FailingCall::fileInfoSet, ".tmp", nth, true);
                    result = Viv(command);
                    struck = FailedCalls(FailingCall::fileInfoSet);
                }
                const Bytes now = ReadBytes(archive);
                EXPECT_TRUE(now == original || now == expected) << run;
                const std::string written = "viv: File couldn't be written: ";
                // The old copy is named by its full path, for the user to remove it.
                const std::string oldCopyText = "viv: File was written, but its old copy couldn't be removed: ";
                const bool saysOldCopy = result.err.starts_with(oldCopyText) && result.err.ends_with("\n");
                // The message escapes it as list escapes names.
                std::string named;
                if (saysOldCopy) {
                    EXPECT_TRUE(UnescapeName(result.err.substr(oldCopyText.size(),
                                                               result.err.size() - oldCopyText.size() - 1),
                                             named))
                        << run << ": " << result.err;
                }
                if (saysOldCopy) {
                    EXPECT_TRUE(std::filesystem::path(named).is_absolute()) << run << ": " << named;
                    EXPECT_TRUE(std::filesystem::exists(named)) << run << ": " << named;
                }
                if (result.status != 0 && !saysOldCopy) {
                    EXPECT_EQ(result.status, 1) << run;
                    EXPECT_TRUE(result.err.starts_with(written)) << run << ": " << result.err;
                }
                // What stays beside, in the folder and in out.
                for (const std::string& where : {folder.File(""), out}) {
                    for (const auto& item : std::filesystem::directory_iterator(where)) {
                        std::string name = item.path().filename().string();
                        if (name == "a.viv" || name == "f" || name == "out" || name == "new.viv" ||
                            (where == out && name == "old"))
                            continue;
                        ASSERT_TRUE(IsTemporaryName(name)) << run << ": " << name;
                        std::string path = JoinPath(where, name);
                        bool marked = (Attributes(path) & writersMark) == writersMark;
                        sawMarked = sawMarked || marked;
                        if (marked) {
                            EXPECT_TRUE(row.leavesMarked) << run << ": " << name << " left with the mark";
                        } else {
                            std::error_code unknown;
                            const bool oldArchive = saysOldCopy && ReadBytes(path) == original &&
                                                    std::filesystem::equivalent(named, path, unknown);
                            sawOldCopy = sawOldCopy || oldArchive;
                            const bool unwritten = result.err.starts_with(written) && ReadBytes(path) == writing;
                            EXPECT_TRUE(row.leavesOldCopy && (oldArchive || unwritten))
                                << run << ": " << name << " left without the mark, " << result.err;
                            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                            std::filesystem::remove(path);
                        }
                    }
                }
                // The next write into each folder removes what has the mark.
                EXPECT_EQ(Viv({"add", archive, folder.File("f")}).status, 0) << run;
                EXPECT_EQ(Viv({"extract", archive, "-C", out}).status, 0) << run;
                EXPECT_EQ(folder.Names(), Sorted(command[0] == "create" && result.status == 0
                                                     ? Strings{"a.viv", "f", "new.viv", "out"}
                                                     : Strings{"a.viv", "f", "out"}))
                    << run;
                EXPECT_EQ(Tree(out), (Strings{"f=f", "old=1"})) << run;
                if (struck == 0)
                    break;
            }
        }
        EXPECT_EQ(sawMarked, row.leavesMarked) << row.name;
        EXPECT_EQ(sawOldCopy, row.leavesOldCopy) << row.name;
    }
}
