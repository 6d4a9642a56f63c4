// What the safe writer leaves and removes beside its target: the temporary files of writers
// that no longer run, and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "FailingCalls.h"
#include "FileSystem.h"
#include "Fixtures.h"
#include "SafeFile.h"
#include "TemporaryName.h"
#include "VivArchive.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using Strings = std::vector<std::string>;

// The next write into a folder removes the temporary files that writers which no longer run
// left there, and nothing else: not a file another writer still holds, not a name that only
// looks like ours, not a folder; on POSIX, of the files with a name of the rule, only regular
// files that carry the writer's mark (mode 01600) with one name, of this user.
TEST(SafeFile, TheNextWriteRemovesDebrisAndNothingElse)
{
    TempFolder folder;
    std::string target = folder.File("doc.viv");
    WriteBytes(target, BytesOf("old"));
    const std::string debris = TemporaryName(0x0001);
    const std::string held = TemporaryName(0x0002);
    WriteDebris(folder.File(debris), BytesOf("left by a killed run"));
    WriteDebris(folder.File(held), BytesOf("being written"));
    Strings kept = {"doc.viv", held};
    for (const char* other : {"~0000000.tmp", "~DF1A2B.TMP", "~WRL0001.tmp", "x.tmp"}) {
        WriteBytes(folder.File(other), BytesOf("another program's"));
        kept.push_back(other);
    }
    std::filesystem::create_directory(folder.path / TemporaryName(0x0003));
    kept.push_back(TemporaryName(0x0003));
#ifdef _WIN32
    // A writer holds its file without delete sharing.
    HANDLE holder = CreateFileA(folder.File(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
#else
    // A writer holds an exclusive lock on its file.
    int holder = ::open(folder.File(held).c_str(), O_RDWR);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::error_code noLink;
    std::filesystem::create_symlink(folder.path / "doc.viv", folder.path / TemporaryName(0x0004), noLink);
    kept.push_back(TemporaryName(0x0004));
    WriteDebris(folder.File("x.tmp"), BytesOf("a file with two names"));
    ASSERT_EQ(::link(folder.File("x.tmp").c_str(), folder.File(TemporaryName(0x0005)).c_str()), 0);
    kept.push_back(TemporaryName(0x0005));
    // Users' files that happen to have a name of the rule, in every mode but the mark.
    const mode_t userModes[] = {0644, 0600, 0666, 01644, 01700, 03600, 01400};
    for (std::size_t i = 0; i < std::size(userModes); ++i) {
        const std::string name = TemporaryName(static_cast<std::uint16_t>(0x0100 + i));
        WriteBytes(folder.File(name), BytesOf("a user's"));
        ASSERT_EQ(::chmod(folder.File(name).c_str(), userModes[i]), 0);
        kept.push_back(name);
    }
    if (::geteuid() == 0) {
        WriteDebris(folder.File(TemporaryName(0x0006)), BytesOf("another user's"));
        ASSERT_EQ(::chown(folder.File(TemporaryName(0x0006)).c_str(), 12345, 12345), 0);
        kept.push_back(TemporaryName(0x0006));
    }
#endif
    std::sort(kept.begin(), kept.end());

    WriteFileSafely(target, "new", 3);
    EXPECT_EQ(folder.Names(), kept);
    EXPECT_EQ(ReadBytes(target), BytesOf("new"));
    EXPECT_EQ(ReadBytes(folder.File(held)), BytesOf("being written"));
#ifdef _WIN32
    CloseHandle(holder);
#else
    ::close(holder);
#endif
    // Once its writer is gone, the held file is debris too.
    WriteFileSafely(target, "newer", 5);
    kept.erase(std::find(kept.begin(), kept.end(), held));
    EXPECT_EQ(folder.Names(), kept);
}

#ifndef _WIN32
namespace {
// The names in folder other than the target's: the writer's temporary files.
Strings TemporaryFilesIn(const TempFolder& folder)
{
    Strings names = folder.Names();
    std::erase_if(names, [](const std::string& name) { return !IsTemporaryName(name); });
    return names;
}

bool CarriesTheMark(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & 07777) == 01600 && info.st_uid == ::geteuid();
}

// Whether another open of the file may take a lock beside the ones already held.
bool LockableBesideOthers(const std::string& path, int operation)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    bool lockable = ::flock(fd, operation | LOCK_NB) == 0;
    EXPECT_TRUE(lockable || errno == EWOULDBLOCK) << path;
    ::close(fd);
    return lockable;
}
}  // namespace

// A user's file with a name of the rule beside the target survives every kind of write into
// the folder: the editor's Save and a plain file write, with or without a name for the new
// file, and a writer that fails.
TEST(SafeFile, AUsersFileOfATemporaryNameSurvives)
{
    for (bool named : {false, true}) {
        OnlyNamedFiles only(named);
        TempFolder folder;
        const std::string users = TemporaryName(0x1234);
        WriteBytes(folder.File(users), BytesOf("mine"));
        std::string target = folder.File("doc.viv");
        SaveArchive(target, EntryTable{});
        SaveArchive(target, EntryTable{});
        WriteFileSafely(folder.File("other.bin"), "x", 1);
        {
            CallFailure failure(FailingCall::fileChanged, Inside(folder.Name()), 3, true);
            EXPECT_NE(ErrorOf([&] { WriteFileSafely(target, "y", 1); }), "");
        }
        RemoveDebris(folder);
        EXPECT_EQ(folder.Names(), (Strings{"doc.viv", "other.bin", users})) << named;
        EXPECT_EQ(ReadBytes(folder.File(users)), BytesOf("mine"));
    }
}

// A writer killed in the middle of its work: on Linux its file has no name yet, so nothing
// is left; a named temporary file (elsewhere) stays only until the next write.
TEST(SafeFile, AKilledWriterLeavesNothingBehind)
{
    for (bool named : {false, true}) {
        OnlyNamedFiles only(named);
        TempFolder folder;
        std::string target = folder.File("doc.viv");
        WriteBytes(target, BytesOf("old"));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SafeFileWriter writer(target);
            std::string chunk(1 << 20, 'x');
            for (int i = 0; i < 8; ++i)
                Write(writer, chunk.data(), chunk.size());
            if (::write(ready[1], "w", 1) == 1)
                for (;;)
                    ::pause();
            ::_exit(1);
        }
        char written = 0;
        EXPECT_EQ(::read(ready[0], &written, 1), 1);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);

        Strings names = folder.Names();
#ifdef __linux__
        if (!named) {
            EXPECT_EQ(names, Strings{"doc.viv"});
        }
#endif
        if (named) {
            ASSERT_EQ(names.size(), 2u);
            EXPECT_TRUE(IsTemporaryName(names[1])) << names[1];
            EXPECT_TRUE(CarriesTheMark(folder.File(names[1]))) << names[1];
        }
        EXPECT_EQ(ReadBytes(target), BytesOf("old"));
        WriteFileSafely(target, "new", 3);
        EXPECT_EQ(folder.Names(), Strings{"doc.viv"}) << (named ? "named" : "unnamed");
    }
}

// The lock a writer holds on its named file is exclusive (a shared one would deny the
// writer's own writes on CIFS): no other open of the file gets even a shared one. Named from
// the start, or (Linux) named only for the rename over an existing target.
TEST(SafeFile, TheWritersLockIsExclusive)
{
    for (bool named : {true, false}) {
        OnlyNamedFiles only(named);
        TempFolder folder;
        std::string target = folder.File("doc.viv");
        WriteBytes(target, BytesOf("old"));
        int checked = 0;
        auto check = [&] {
            for (const std::string& name : TemporaryFilesIn(folder)) {
                EXPECT_FALSE(LockableBesideOthers(folder.File(name), LOCK_SH)) << name;
                ++checked;
            }
        };
        {
            SafeFileWriter writer(target);
            Write(writer, "new", 3);
            check();
            BeforeCall before(FailingCall::fileRenamed, "/doc.viv", check);
            Commit(writer);
        }
        EXPECT_EQ(checked, named ? 2 : 1);
        EXPECT_EQ(folder.Names(), Strings{"doc.viv"});
        EXPECT_EQ(ReadBytes(target), BytesOf("new"));
    }
}

// Whatever step fails, the file is removed while the writer still holds it, locked, and
// while it carries the mark: until then no clean-up can have put another file under its
// name, and if the removal fails, the next write recognises it.
TEST(SafeFile, AFailedFileIsRemovedWhileItIsHeldAndMarked)
{
    for (bool named : {true, false}) {
        OnlyNamedFiles only(named);
        TempFolder folder;
        std::string target = folder.File("doc.viv");
        int removals = 0;
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, 100) << "the write never succeeded";
            WriteBytes(target, BytesOf("old"));
            // The second call of a named file is its lock: when that fails, it has none.
            const bool locked = !(named && nth == 2);
            std::string error;
            int failed = 0;
            {
                // Armed first, so that the removals do not count among the calls that fail.
                BeforeCall before(FailingCall::fileDeleted, Inside(folder.Name()), [&] {
                    for (const std::string& name : TemporaryFilesIn(folder)) {
                        EXPECT_TRUE(CarriesTheMark(folder.File(name))) << name << " at call " << nth;
                        EXPECT_EQ(LockableBesideOthers(folder.File(name), LOCK_EX), !locked)
                            << name << " at call " << nth;
                        ++removals;
                    }
                });
                CallFailure failure(FailingCall::fileChanged, Inside(folder.Name()), nth);
                error = ErrorOf([&] { WriteFileSafely(target, "new", 3); });
                failed = FailedCalls(FailingCall::fileChanged);
            }
            if (failed == 0)
                break;
            if (error == "File couldn't be written:\n" + target) {
                EXPECT_EQ(folder.Names(), Strings{"doc.viv"}) << "call " << nth;
                EXPECT_EQ(ReadBytes(target), BytesOf("old")) << "call " << nth;
            }
        }
        EXPECT_GE(removals, named ? 6 : 3) << named;
    }
}

// A file whose rename fails, and then its removal too, stays with the mark, its owner put back
// where it had taken the old file's (as root), so the next write removes it.
TEST(SafeFile, AFileThatCannotBeRemovedIsLeftWithItsMark)
{
    const uid_t owner = ::geteuid() == 0 ? 12345 : ::geteuid();
    for (bool named : {true, false}) {
        OnlyNamedFiles only(named);
        TempFolder folder;
        std::string target = folder.File("doc.viv");
        WriteBytes(target, BytesOf("old"));
        ASSERT_EQ(::chown(target.c_str(), owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        {
            CallFailure rename(FailingCall::fileRenamed, "/doc.viv");
            CallFailure removal(FailingCall::fileDeleted, Inside(folder.Name()));
            EXPECT_EQ(ErrorOf([&] { WriteFileSafely(target, "new", 3); }), "File couldn't be written:\n" + target);
        }
        Strings left = TemporaryFilesIn(folder);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(CarriesTheMark(folder.File(left[0])));
        EXPECT_EQ(ReadBytes(target), BytesOf("old"));

        WriteFileSafely(target, "newer", 5);
        EXPECT_EQ(folder.Names(), Strings{"doc.viv"});
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
}

// A new named file whose lock cannot be taken is removed before the writer gives up, and the
// writer gives up at once instead of trying other names. One that a clean-up holds (it took
// the new file for debris) only means that name is taken: the next one is tried.
TEST(SafeFile, ACandidateFileThatFailsItsCheckIsRemoved)
{
    OnlyNamedFiles only(true);
    TempFolder folder;
    std::string target = folder.File("doc.viv");
    WriteBytes(target, BytesOf("old"));

    {
        CallFailure lock(FailingCall::fileLocked, Inside(folder.Name()));
        EXPECT_EQ(ErrorOf([&] { WriteFileSafely(target, "new", 3); }), "File couldn't be written:\n" + target);
        EXPECT_EQ(FailedCalls(FailingCall::fileLocked), 1);
    }
    EXPECT_EQ(folder.Names(), Strings{"doc.viv"});

    // A lasting failure: one file tried, and left only because its removal fails too.
    {
        CallFailure failure(FailingCall::fileChanged, Inside(folder.Name()), 2, true);  // made, then the lock on
        EXPECT_EQ(ErrorOf([&] { WriteFileSafely(target, "new", 3); }), "File couldn't be written:\n" + target);
    }
    EXPECT_EQ(TemporaryFilesIn(folder).size(), 1u);
    RemoveDebris(folder);
    EXPECT_EQ(folder.Names(), Strings{"doc.viv"});

    int holder = -1;
    {
        BeforeCall before(FailingCall::fileLocked, Inside(folder.Name()), [&] {
            Strings made = TemporaryFilesIn(folder);
            ASSERT_EQ(made.size(), 1u);
            holder = ::open(folder.File(made[0]).c_str(), O_RDONLY);
            EXPECT_EQ(::flock(holder, LOCK_EX), 0);
        });
        WriteFileSafely(target, "new", 3);
    }
    EXPECT_EQ(ReadBytes(target), BytesOf("new"));
    EXPECT_EQ(TemporaryFilesIn(folder).size(), 1u);  // the one the "clean-up" holds
    ::close(holder);
}
#endif
