// The safe writer on POSIX: which links it follows, what it keeps of the file it replaces (the
// access ACL), how it flushes the folder, and what it removes when a step fails.

#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FailingCalls.h"
#include "FileSystem.h"
#include "Fixtures.h"
#include "SafeFile.h"
#include "VivArchive.h"

using Strings = std::vector<std::string>;

namespace {
const uid_t otherUser = 12345;

std::string LinkText(const std::string& path)
{
    std::error_code error;
    std::filesystem::path text = std::filesystem::read_symlink(path, error);
    return error ? "(not a link)" : text.string();
}

// What a shell command printed, "" when it failed.
std::string Output(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return "";
    char buffer[256];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    return ::pclose(pipe) == 0 ? output : "";
}

// Runs body in a child process as the user nobody; its result is the child's exit status.
int AsNobody(const std::function<int()>& body)
{
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}
}  // namespace

// The kernel's rule for links in shared folders (fs.protected_symlinks), whatever the
// machine's setting: in a folder that is sticky and writable by others, a link of another
// user leads nowhere, unless that user owns the folder. Elsewhere every link is followed.
TEST(SafeFilePosix, FollowsLinksOnlyWhereTheKernelWould)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's link";
    const uid_t me = ::geteuid();
    const struct {
        uid_t linkOwner;
        mode_t folderMode;
        uid_t folderOwner;
        bool followed;
    } cases[] = {
        {otherUser, 01777, me, false}, {me, 01777, me, true},         {otherUser, 01777, otherUser, true},
        {otherUser, 0777, me, true},   {otherUser, 01775, me, true},  {me, 01777, otherUser, true},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        std::filesystem::create_directory(folder.path / "shared");
        std::filesystem::create_directory(folder.path / "home");
        const std::string shared = folder.File("shared");
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string victim = folder.File("home/thesis.txt");
        WriteBytes(victim, BytesOf("thesis"));
        const std::string link = folder.File("shared/out.viv");
        std::filesystem::create_symlink(victim, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);

        const std::string row = std::to_string(c.linkOwner) + " in " + std::to_string(c.folderMode);
        std::string error = ErrorOf([&] { SaveArchive(link, EntryTable{}); });
        EXPECT_EQ(LinkText(link), victim) << row;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), {}), 1) << row;
        EXPECT_EQ(folder.Names(), (Strings{"home", "shared"})) << row;
        if (c.followed) {
            EXPECT_EQ(error, "") << row;
            EXPECT_EQ(ReadBytes(victim).size(), 16u) << row;
        } else {
            EXPECT_EQ(error, "File couldn't be written:\n" + link) << row;
            EXPECT_EQ(ReadBytes(victim), BytesOf("thesis")) << row;
            EXPECT_EQ(ErrorOf([&] { WriteFileSafely(link, "x", 1); }), "File couldn't be written:\n" + link) << row;
        }
    }
}

// A link to nothing is refused, never a way to make a file where it points; so is a chain of
// links that ends in nothing. A missing target without a link is a new file.
TEST(SafeFilePosix, RefusesALinkToNothing)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path / "sub");
    std::filesystem::create_symlink("sub/missing.viv", folder.path / "dangling.viv");
    std::filesystem::create_symlink("dangling.viv", folder.path / "chain.viv");
    for (const char* name : {"dangling.viv", "chain.viv"}) {
        const std::string link = folder.File(name);
        EXPECT_EQ(ErrorOf([&] { SaveArchive(link, EntryTable{}); }), "File couldn't be written:\n" + link);
        EXPECT_EQ(ErrorOf([&] { WriteFileSafely(link, "x", 1); }), "File couldn't be written:\n" + link);
    }
    EXPECT_EQ(folder.Names(), (Strings{"chain.viv", "dangling.viv", "sub"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path / "sub"));
    WriteFileSafely(folder.File("sub/missing.viv"), "x", 1);
    EXPECT_EQ(ReadBytes(folder.File("chain.viv")), BytesOf("x"));
}

// The flush of the folder after the rename is checked: when it fails, the file stands
// complete and the write says that it may not survive a crash.
TEST(SafeFilePosix, AFailedFolderFlushIsReported)
{
    for (bool named : {false, true}) {
        OnlyNamedFiles only(named);
        for (bool exists : {false, true}) {
            TempFolder folder;
            std::string target = folder.File("doc.viv");
            if (exists)
                WriteBytes(target, BytesOf("old"));
            // The folder's own path ends in its name; its files' paths do not.
            CallFailure failure(FailingCall::fileFlushed, "/" + folder.Name());
            EXPECT_EQ(ErrorOf([&] { WriteFileSafely(target, "new", 3); }),
                      "File was written, but couldn't be flushed to disk:\n" + target);
            EXPECT_EQ(FailedCalls(FailingCall::fileFlushed), 1) << named << exists;
            EXPECT_EQ(ReadBytes(target), BytesOf("new"));
            EXPECT_EQ(folder.Names(), Strings{"doc.viv"});
        }
    }
}

// A folder that may be written but not read (a drop folder, 0733): the folder cannot be
// opened for its flush, and the write still succeeds, flushed through the file instead.
TEST(SafeFilePosix, WritesIntoAFolderItMayNotRead)
{
    for (bool named : {false, true}) {
        TempFolder folder;
        const std::string drop = folder.File("drop");
        std::filesystem::create_directory(drop);
        ASSERT_EQ(::chmod(folder.path.c_str(), 0755), 0);
        const bool root = ::geteuid() == 0;
        ASSERT_EQ(::chmod(drop.c_str(), root ? 0733 : 0333), 0);
        auto write = [&] {
            OnlyNamedFiles only(named);
            if (::open(drop.c_str(), O_RDONLY | O_DIRECTORY) >= 0)
                return 97;
            for (const char* content : {"first", "newer"})
                if (!ErrorOf([&] { WriteFileSafely(drop + "/report.txt", content, 5); }).empty())
                    return 1;
            return 0;
        };
        EXPECT_EQ(root ? AsNobody(write) : write(), 0) << named;
        ASSERT_EQ(::chmod(drop.c_str(), 0755), 0);
        EXPECT_EQ(ReadBytes(drop + "/report.txt"), BytesOf("newer"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drop), {}), 1);
    }
}

// A failed file is removed only while its name still leads to it: a file that another
// process put under that name meanwhile stays.
TEST(SafeFilePosix, AnUndoRemovesOnlyItsOwnFile)
{
    for (bool named : {false, true}) {
        OnlyNamedFiles only(named);
        TempFolder folder;
        std::string target = folder.File("doc.viv");
        std::string intruder = folder.File("intruder");
        // The name the writer would remove: on Linux a new file goes straight to the target's.
        auto putIntruder = [&] {
            std::string name = "doc.viv";
            for (const std::string& item : folder.Names())
                if (item != "intruder" && item != "doc.viv")
                    name = item;
            WriteBytes(intruder, BytesOf("another's"));
            std::filesystem::rename(intruder, folder.File(name));
        };
        // Named, just before the rename; else just before the close of the file that went
        // straight to the target's name (made without one, its path keeps "(deleted)").
        BeforeCall before(named ? FailingCall::fileRenamed : FailingCall::fileClosed,
                          named ? "/doc.viv" : " (deleted)", putIntruder, true);
        EXPECT_EQ(ErrorOf([&] { WriteFileSafely(target, "new", 3); }), "File couldn't be written:\n" + target);
        Strings names = folder.Names();
        ASSERT_EQ(names.size(), 1u) << named;
        EXPECT_EQ(ReadBytes(folder.File(names[0])), BytesOf("another's")) << named;
    }
}

#ifdef __linux__
// A new file that went straight to its free name, whose close fails and whose removal fails
// too, stands complete: the write says so instead of claiming that nothing was written.
TEST(SafeFilePosix, AFileThatCannotBeClosedNorRemovedIsReportedAsWritten)
{
    TempFolder folder;
    std::string target = folder.File("new.viv");
    CallFailure close(FailingCall::fileClosed, " (deleted)");  // made without a name
    CallFailure removal(FailingCall::fileDeleted, "/new.viv");
    EXPECT_EQ(ErrorOf([&] { SaveArchive(target, EntryTable{}); }),
              "File was written, but couldn't be closed cleanly:\n" + target);
    EXPECT_EQ(ReadBytes(target).size(), 16u);
    EXPECT_EQ(folder.Names(), Strings{"new.viv"});
}
#endif

// The new file takes the old one's access ACL, and none where the old one had none, even in a
// folder whose default ACL would give it one: a user the ACL shuts out stays shut out.
TEST(SafeFilePosix, KeepsTheAccessAcl)
{
    TempFolder probe;
    WriteBytes(probe.File("f"), BytesOf("f"));
    if (Output("setfacl -m u:12345:r " + probe.File("f") + " && getfacl -c " + probe.File("f")).find("user:12345") ==
        std::string::npos)
        GTEST_SKIP() << "setfacl is missing, or the file system of " << probe.path << " has no ACLs";
    const struct {
        const char* fileAcl;    // setfacl -m on the archive
        const char* folderAcl;  // setfacl -d -m on its folder, made before the archive
    } cases[] = {
        {"u:12345:---", ""},
        {"u:12345:r,g:23456:rw,m::r", ""},
        {"", "u:12345:rw"},
        {"u:12345:---", "u:12345:rw"},
    };
    for (bool named : {false, true}) {
        OnlyNamedFiles only(named);
        for (const auto& c : cases) {
            TempFolder folder;
            if (*c.folderAcl) {
                ASSERT_NE(Output(std::string("setfacl -d -m ") + c.folderAcl + " " + folder.path.string() + " && echo ok"), "");
            }
            std::string archive = folder.File("a.viv");
            WriteBytes(archive, BytesOf("old"));
            ASSERT_EQ(::chmod(archive.c_str(), 0640), 0);
            if (*c.fileAcl) {
                ASSERT_NE(Output(std::string("setfacl -m ") + c.fileAcl + " " + archive + " && echo ok"), "");
            }
            const std::string before = Output("getfacl -c " + archive);
            ASSERT_NE(before, "");
            SaveArchive(archive, EntryTable{});
            EXPECT_EQ(Output("getfacl -c " + archive), before) << c.fileAcl << " / " << c.folderAcl << " " << named;
            EXPECT_EQ(ReadBytes(archive).size(), 16u);
        }
    }
}

// A new file made through a named temporary file (as on NFS, which has no unnamed ones) gets
// what any new file in its folder gets, as one made by touch: under a default ACL of the folder
// its ACL and mask from there (the umask does not count), elsewhere the umask's mode.
TEST(SafeFilePosix, ANewFileGetsWhatANewFileGetsThere)
{
    TempFolder probe;
    if (Output("setfacl -d -m g:23456:rw " + probe.path.string() + " && getfacl -c " + probe.path.string())
            .find("default:group:23456") == std::string::npos)
        GTEST_SKIP() << "setfacl is missing, or the file system of " << probe.path << " has no ACLs";
    const char* const folderAcls[] = {"", "g:23456:rw", "g:23456:rw,m::r", "u:12345:r,o::-", "g::r,o::r,u::rw"};
    for (bool named : {true, false}) {
        OnlyNamedFiles only(named);
        for (const char* folderAcl : folderAcls) {
            TempFolder folder;
            if (*folderAcl) {
                ASSERT_NE(Output("setfacl -d -m " + std::string(folderAcl) + " " + folder.path.string() + " && echo ok"), "");
            }
            const std::string touched = folder.File("touched");
            ::close(::open(touched.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
            const std::string archive = folder.File("a.viv");
            SaveArchive(archive, EntryTable{});
            const std::string expected = Output("getfacl -c " + touched);
            ASSERT_NE(expected, "");
            EXPECT_EQ(Output("getfacl -c " + archive), expected) << folderAcl << (named ? " named" : " unnamed");
            struct stat made {}, wanted {};
            ASSERT_EQ(::stat(archive.c_str(), &made), 0);
            ASSERT_EQ(::stat(touched.c_str(), &wanted), 0);
            EXPECT_EQ(made.st_mode & 07777, wanted.st_mode & 07777) << folderAcl << (named ? " named" : " unnamed");
        }
    }
}

// Where the old file's ACL cannot be read (a file its owner may write but not read), the new
// file gets neither it nor any group or other bits: never more readers than before. Root may
// read any file: as root the owner is the user nobody, in a process of its own.
TEST(SafeFilePosix, DropsGroupAndOtherBitsWhereTheAclCannotBeRead)
{
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 65534 : ::geteuid();
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, BytesOf("old"));
    ASSERT_EQ(::chown(archive.c_str(), owner, root ? 65534 : ::getegid()), 0);
    ASSERT_EQ(::chmod(archive.c_str(), 0244), 0);
    auto save = [&] { return ErrorOf([&] { SaveArchive(archive, EntryTable{}); }).empty() ? 0 : 1; };
    EXPECT_EQ(root ? AsNobody(save) : save(), 0);
    struct stat info {};
    ASSERT_EQ(::stat(archive.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0200u);
    EXPECT_EQ(info.st_uid, owner);
}
#endif
