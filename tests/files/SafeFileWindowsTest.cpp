// What the safe writer keeps and removes on Windows: the attributes of the file it replaces, a
// read-only file refused, the replacement made by ReplaceFileA (which keeps the ACL and the
// rest), and no file beside the target but its own, even when its own removal fails.

#include <gtest/gtest.h>

#include <algorithm>

#include "CommandError.h"
#include "FailingCalls.h"
#include "FileSystem.h"
#include "Fixtures.h"
#include "SafeFile.h"
#include "TemporaryName.h"
#include "VivArchive.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {
constexpr DWORD hiddenAndSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// What a file of the writer's carries while it is written, besides its name.
constexpr DWORD writersMark = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

DWORD Attributes(const std::string& path)
{
    return GetFileAttributesA(path.c_str());
}

void SetAttributes(const std::string& path, DWORD attributes)
{
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
}

// A user's own files whose names follow the writer's rule: one plain, one hidden.
std::vector<std::string> PutUsersFiles(const TempFolder& folder)
{
    const std::string plain = TemporaryName(0x1234);
    const std::string hidden = TemporaryName(0x4321);
    WriteBytes(folder.File(plain), BytesOf("the user's own"));
    WriteBytes(folder.File(hidden), BytesOf("the user's own, hidden"));
    SetFileAttributesA(folder.File(hidden).c_str(), hiddenAndSystem);
    return {plain, hidden};
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The names in folder that are not among known.
std::vector<std::string> Others(const TempFolder& folder, const std::vector<std::string>& known)
{
    std::vector<std::string> others;
    for (const std::string& name : folder.Names())
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    return others;
}

const EntryTable table = {Entry("big.bin", std::string(3 * 1024 * 1024, 'x')), Entry("b", "bb")};

// Saves table over original at path in folder with the nth of the writer's calls that make or
// change files failing (from then on, with andAfter), and its removals of its own files through
// a handle (SetFileInformationByHandle) and by name (DeleteFileA) failing every time as told;
// returns the error. struck: the kinds of the calls that failed in turn; none when there was no
// nth.
std::string SaveFailing(const TempFolder& folder, const std::string& path, const Bytes& original, int nth,
                        bool andAfter, bool throughHandle, bool byName, std::vector<FailingCall>& struck)
{
    WriteBytes(path, original);
    const std::string inside = Inside(folder.Name());
    // Armed first, so that the removals do not count among the calls that fail in turn.
    CallFailure handleRemovals(FailingCall::fileDisposed, inside, 0, throughHandle);
    CallFailure nameRemovals(FailingCall::fileDeleted, inside, 0, byName);
    CallFailure failure(FailingCall::fileChanged, inside, nth, andAfter);
    std::string error = ErrorOf([&] { SaveArchive(path, table); });
    struck = FailedKinds(FailingCall::fileChanged);
    return error;
}
}  // namespace

// The archive's hidden and system attributes stay through a rewrite (ReplaceFileA carries them
// on Windows; wine's does not, so the writer sets them itself); a new file gets none of them.
// Every rewritten file is marked for backup programs, as any changed file is.
TEST(WindowsSafeFile, KeepsTheAttributesOfTheFileItReplaces)
{
    for (DWORD attributes : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_SYSTEM), hiddenAndSystem,
                             DWORD(FILE_ATTRIBUTE_NORMAL)}) {
        TempFolder folder;
        std::string path = folder.File("doc.viv");
        std::string member = folder.File("member.txt");
        WriteBytes(path, BytesOf("old"));
        WriteBytes(member, BytesOf("old"));
        SetAttributes(path, attributes);
        SetAttributes(member, attributes);
        EXPECT_EQ(ErrorOf([&] { SaveArchive(path, table); }), "");
        EXPECT_EQ(ErrorOf([&] { WriteFileSafely(member, "new", 3); }), "");
        for (const std::string& written : {path, member}) {
            DWORD now = Attributes(written);
            EXPECT_EQ(now & (hiddenAndSystem | FILE_ATTRIBUTE_READONLY), attributes & hiddenAndSystem)
                << written << " of attributes " << attributes;
            EXPECT_TRUE(now & FILE_ATTRIBUTE_ARCHIVE) << written;
        }
        EXPECT_EQ(ReadBytes(member), BytesOf("new"));
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"doc.viv", "member.txt"}));
    }
    TempFolder folder;
    std::string fresh = folder.File("new.viv");
    SaveArchive(fresh, table);
    EXPECT_EQ(Attributes(fresh) & writersMark, 0u);
}

// Windows refuses to replace a read-only file (wine's MoveFileEx replaces it), so the writer
// refuses it itself, everywhere alike; the file stays as it was.
TEST(WindowsSafeFile, RefusesAReadOnlyTarget)
{
    TempFolder folder;
    std::string path = folder.File("doc.viv");
    WriteBytes(path, BytesOf("old"));
    SetAttributes(path, FILE_ATTRIBUTE_READONLY);
    const std::string refused = "File couldn't be written:\n" + path + "\nThe file is read-only.";
    EXPECT_EQ(ErrorOf([&] { SaveArchive(path, table); }), refused);
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(path, "new", 3); }), refused);
    EXPECT_EQ(ReadBytes(path), BytesOf("old"));
    EXPECT_TRUE(Attributes(path) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc.viv"});
    SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
}

// Only a file on a disk is replaced: a folder, or a device's name (NUL, CON), is refused before
// anything is made beside it.
TEST(WindowsSafeFile, RefusesATargetThatIsNoFile)
{
    TempFolder folder;
    CreateDirectoryA(folder.File("sub").c_str(), nullptr);
    for (const char* name : {"sub", "NUL", "CON"}) {
        const std::string path = folder.File(name);
        EXPECT_EQ(ErrorOf([&] { SaveArchive(path, table); }), "File couldn't be written:\n" + path) << name;
        EXPECT_EQ(ErrorOf([&] { WriteFileSafely(path, "new", 3); }), "File couldn't be written:\n" + path) << name;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"sub"}) << name;
    }
}

// What only Windows shows (the ACL, creation time, short name and the rest kept) comes from the
// call that replaces the file: ReplaceFileA, with the target as the replaced file, the written
// file as the replacement and a backup name, so that the old file is never lost. A new target
// is a rename, flushed through.
TEST(WindowsSafeFile, ReplacesAnExistingFileThroughReplaceFileA)
{
    TempFolder folder;
    std::string path = folder.File("doc.viv");
    std::string prefix = FolderPrefix(folder.path.string());
    std::vector<std::string> calls;
    {
        ReplaceCallsKept kept;
        SaveArchive(path, table);
        SaveArchive(path, table);
        calls = kept.Calls();
    }
    ASSERT_EQ(calls.size(), 2u);

    const std::string moveStart = "MoveFileExA(" + prefix;
    const std::string moveEnd = ", " + path + ", 0x9)";  // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
    ASSERT_TRUE(calls[0].starts_with(moveStart) && calls[0].ends_with(moveEnd)) << calls[0];
    EXPECT_TRUE(IsTemporaryName(calls[0].substr(moveStart.size(), calls[0].size() - moveStart.size() - moveEnd.size())))
        << calls[0];

    const std::string replaceStart = "ReplaceFileA(" + path + ", " + prefix;
    ASSERT_TRUE(calls[1].starts_with(replaceStart) && calls[1].ends_with(", 0x0)")) << calls[1];
    std::string rest = calls[1].substr(replaceStart.size());
    ASSERT_EQ(rest.size(), temporaryNameLength + 2 + prefix.size() + temporaryNameLength + 6) << calls[1];
    std::string replacement = rest.substr(0, temporaryNameLength);
    std::string backup = rest.substr(temporaryNameLength + 2 + prefix.size(), temporaryNameLength);
    EXPECT_TRUE(IsTemporaryName(replacement)) << calls[1];
    EXPECT_TRUE(IsTemporaryName(backup)) << calls[1];
    EXPECT_NE(replacement, backup);
    EXPECT_EQ(rest.substr(temporaryNameLength, 2 + prefix.size()), ", " + prefix) << calls[1];
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc.viv"});
}

// Between ReplaceFileA's two renames the archive's name is free: a writer that starts just then
// (its first open finds no file) waits for the new file and holds it; a name that stays missing
// is reported as missing.
TEST(WindowsSafeFile, AWriterStartingWithinAReplaceHoldsTheNewFile)
{
    TempFolder folder;
    const std::string path = folder.File("a.viv");
    WriteBytes(folder.File("new.tmp"), BytesOf("new"));
    {
        // The old file is gone from the name; the new one takes it just before the second open.
        BeforeCall replaced(FailingCall::fileOpened, "/a.viv",
                            [&] { ASSERT_TRUE(MoveFileA(folder.File("new.tmp").c_str(), path.c_str())); }, false, 2);
        NativeFile file;
        FileVersion version;
        ASSERT_TRUE(OpenHeldForReading(path, file, version));
        char read[4] = {};
        EXPECT_EQ(ReadNativeAt(file, 0, read, 3), 3u);
        EXPECT_STREQ(read, "new");
    }
    NativeFile file;
    FileVersion version;
    EXPECT_FALSE(OpenHeldForReading(folder.File("none.viv"), file, version));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A user's file whose name merely follows the writer's rule is not the writer's: every write
// into its folder, of a new file or over an old one, leaves it alone.
TEST(WindowsSafeFile, LeavesAUsersFileOfATemporaryName)
{
    TempFolder folder;
    std::vector<std::string> users = PutUsersFiles(folder);
    std::string path = folder.File("doc.viv");
    SaveArchive(path, table);
    SaveArchive(path, table);
    WriteFileSafely(folder.File("member.txt"), "new", 3);
    WriteFileSafely(folder.File("member.txt"), "newer", 5);
    EXPECT_EQ(folder.Names(), Sorted({"doc.viv", "member.txt", users[0], users[1]}));
    EXPECT_EQ(ReadBytes(folder.File(users[0])), BytesOf("the user's own"));
    EXPECT_EQ(ReadBytes(folder.File(users[1])), BytesOf("the user's own, hidden"));
}

// Whatever call that makes or changes a file fails, once or from then on, the archive stays
// byte for byte with its attributes, or, where only the flush after the replace failed, stands
// written and says so; and nothing but the files that were there stands beside it, once the
// next writer has removed what carries its mark (the mark itself cannot be taken off a file
// where setting attributes fails for good).
TEST(WindowsSafeFile, AFailedSaveKeepsTheArchiveWithItsAttributes)
{
    TempFolder folder;
    std::vector<std::string> users = PutUsersFiles(folder);
    std::string path = folder.File("doc.viv");
    const Bytes original = Concat({Header(33, 1, 30), Record(30, 3, "a.txt"), BytesOf("abc")});
    EntryTable loaded;
    for (bool andAfter : {false, true}) {
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, 100) << "the save never ran clean";
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            WriteBytes(path, original);
            SetAttributes(path, FILE_ATTRIBUTE_HIDDEN);
            int failed = 0;
            std::string error;
            {
                const std::string inside = Inside(folder.Name());
                // Armed first: the removals of the writer's own files work.
                CallFailure handleRemovals(FailingCall::fileDisposed, inside, 0, false);
                CallFailure nameRemovals(FailingCall::fileDeleted, inside, 0, false);
                CallFailure failure(FailingCall::fileChanged, inside, nth, andAfter);
                error = ErrorOf([&] { SaveArchive(path, table); });
                failed = FailedCalls(FailingCall::fileChanged);
            }
            if (andAfter)
                RemoveDebris(folder);
            EXPECT_TRUE(Attributes(path) & FILE_ATTRIBUTE_HIDDEN) << "call " << nth;
            EXPECT_EQ(folder.Names(), Sorted({"doc.viv", users[0], users[1]})) << "call " << nth << ": " << error;
            if (failed == 0)
                break;
            if (error.empty() || error == "File was written, but couldn't be flushed to disk:\n" + path) {
                EXPECT_EQ(ErrorOf([&] { LoadArchive(path, loaded); }), "") << "call " << nth;
                EXPECT_EQ(loaded.size(), table.size()) << "call " << nth;
                continue;
            }
            EXPECT_EQ(error, "File couldn't be written:\n" + path) << "call " << nth;
            EXPECT_EQ(ReadBytes(path), original) << "call " << nth;
        }
    }
}

// When a call fails and the removal of the written file by name fails too, the file is
// removed all the same: through the handle the writer holds, or opens again for it. Only a
// failed flush after the replace leaves the archive written, and says so.
TEST(WindowsSafeFile, AFailedWriteLeavesNoFileWhenDeleteFileFails)
{
    TempFolder folder;
    std::string path = folder.File("doc.viv");
    const Bytes original = BytesOf("old");
    for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, 100) << "the save never ran clean";
        std::vector<FailingCall> struck;
        std::string error = SaveFailing(folder, path, original, nth, false, false, true, struck);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc.viv"}) << "call " << nth << ": " << error;
        if (struck.empty())
            break;
        if (error.empty() || error == "File was written, but couldn't be flushed to disk:\n" + path) {
            EXPECT_NE(ReadBytes(path), original) << "call " << nth;
            continue;
        }
        EXPECT_EQ(ReadBytes(path), original) << "call " << nth;
    }
}

// When every removal fails, what the writer leaves (its file, or after a replace the old
// archive under its backup name) carries the writer's mark, and the next write into the
// folder removes it, and nothing of the user's. Only where the mark itself could not be put
// on the old archive does it stay unmarked, and the message names it for the user.
TEST(WindowsSafeFile, WhatAFailedRemovalLeavesTheNextWriteRemoves)
{
    TempFolder folder;
    std::vector<std::string> users = PutUsersFiles(folder);
    std::string path = folder.File("doc.viv");
    const Bytes original = BytesOf("old");
    for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, 100) << "the save never ran clean";
        std::vector<FailingCall> struck;
        std::string error = SaveFailing(folder, path, original, nth, false, true, true, struck);
        std::vector<std::string> left = Others(folder, {"doc.viv", users[0], users[1]});
        // Nothing is left only where the writer's file could not be made.
        EXPECT_TRUE(!left.empty() || struck == std::vector<FailingCall>{FailingCall::fileMade}) << "call " << nth;
        const std::string oldCopyText = "File was written, but its old copy couldn't be removed:\n";
        if (error.starts_with(oldCopyText)) {
            const std::string oldCopy = error.substr(oldCopyText.size());
            ASSERT_EQ(left.size(), 1u) << "call " << nth;
            EXPECT_EQ(oldCopy, folder.File(left[0])) << "call " << nth;
            EXPECT_EQ(ReadBytes(oldCopy), original) << "call " << nth;
            SetFileAttributesA(oldCopy.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(oldCopy.c_str());
            continue;
        }
        for (const std::string& name : left) {
            EXPECT_TRUE(IsTemporaryName(name)) << name << " at call " << nth;
            EXPECT_EQ(Attributes(folder.File(name)) & writersMark, writersMark) << name << " at call " << nth;
        }
        if (error.empty() || error == "File was written, but couldn't be flushed to disk:\n" + path) {
            EXPECT_EQ(left.size(), 1u) << "the old archive under its backup name, at call " << nth;
        } else {
            EXPECT_EQ(ReadBytes(path), original) << "call " << nth;
        }
        WriteFileSafely(folder.File("other.txt"), "o", 1);
        EXPECT_EQ(folder.Names(), Sorted({"doc.viv", "other.txt", users[0], users[1]})) << "call " << nth;
        DeleteFileA(folder.File("other.txt").c_str());
        if (struck.empty())
            break;
    }
    EXPECT_EQ(ReadBytes(folder.File(users[0])), BytesOf("the user's own"));
}
