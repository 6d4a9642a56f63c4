// What replacing an archive keeps on POSIX: who may read it, and the file a link points to.
// (On Windows the editor and viv replace the file itself, as before.)

#include <gtest/gtest.h>

#include "VivRun.h"

#ifndef _WIN32
#include <cstdlib>
#include <sstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Strings = std::vector<std::string>;

namespace {
std::string LinkText(const std::string& path)
{
    char text[4096];
    ssize_t length = ::readlink(path.c_str(), text, sizeof text);
    return length < 0 ? "(not a link)" : std::string(text, static_cast<std::size_t>(length));
}
}  // namespace

// The new archive gets the old one's permission bits, and its owner and group where the
// process may set them (root may); set-user-ID and the like are not handed on to new content.
TEST(ArchiveReplace, KeepsPermissionBitsOwnerAndGroup)
{
    const bool root = ::geteuid() == 0;
    const struct {
        mode_t mode;
        uid_t owner;
        gid_t group;
        mode_t expected;
    } cases[] = {
        {0600, ::geteuid(), ::getegid(), 0600},
        {0640, ::geteuid(), ::getegid(), 0640},
        {0604, ::geteuid(), ::getegid(), 0604},
        {0755, ::geteuid(), ::getegid(), 0755},
        {0400, ::geteuid(), ::getegid(), 0400},
        {04755, ::geteuid(), ::getegid(), 0755},
        {0640, 12345, 23456, 0640},
        {0600, 12345, ::getegid(), 0600},
    };
    for (const auto& c : cases) {
        if (!root && (c.owner != ::geteuid() || c.group != ::getegid()))
            continue;
        // Only root may write a read-only archive (RefusedTargets.AReadOnlyArchive).
        if (!root && (c.mode & S_IWUSR) == 0)
            continue;
        TempFolder folder;
        std::string archive = folder.File("a.viv");
        WriteBytes(archive, Archive({{"old", "1"}}));
        WriteBytes(folder.File("f"), BytesOf("f"));
        ASSERT_EQ(::chown(archive.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(archive.c_str(), c.mode), 0);
        for (const Strings& command : {Strings{"add", archive, folder.File("f")}, Strings{"remove", archive, "f"},
                                       Strings{"create", archive, folder.File("f")}}) {
            VivResult result = Viv(command);
            EXPECT_EQ(result.status, 0) << command[0] << " " << result.err;
            struct stat info = StatOf(archive);
            EXPECT_EQ(info.st_mode & 07777, c.expected) << command[0] << " of mode " << std::oct << c.mode;
            EXPECT_EQ(info.st_uid, c.owner) << command[0];
            EXPECT_EQ(info.st_gid, c.group) << command[0];
        }
        EXPECT_EQ(folder.Names(), (Strings{"a.viv", "f"}));
    }
}

// A process that may not set the old group gets its own instead, and the bits that were meant
// for the old group are dropped: rewriting never lets more people read the archive.
TEST(ArchiveReplace, NeverWidensWhoMayRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const uid_t user = 65534;  // nobody, in no group of its own but 65534
    const gid_t group = 23456;
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"old", "1"}}));
    WriteBytes(folder.File("f"), BytesOf("f"));
    ASSERT_EQ(::chown(archive.c_str(), user, group), 0);
    ASSERT_EQ(::chmod(archive.c_str(), 0664), 0);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(99);
        ::_exit(Viv({"add", archive, folder.File("f")}).status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    struct stat info = StatOf(archive);
    EXPECT_EQ(info.st_uid, user);
    EXPECT_EQ(info.st_gid, user);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
    EXPECT_EQ(Loaded(archive), (Strings{"old=1", "f=f"}));
}

// A target that is a symbolic link: the file it points to (through any number of links, in
// any folder) is replaced in its own folder, and the link stays as it was. A link to nothing
// is refused, and makes nothing. Hard links are another matter: any replace in one step makes
// a new file, so the other names keep the old content.
TEST(ArchiveReplace, WritesThroughSymbolicLinks)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> links;  // name, text
        std::string command;
        std::string written;  // the file that holds the new archive; "" when refused
    } cases[] = {
        {{{"link.viv", "real.viv"}}, "add", "real.viv"},
        {{{"link.viv", "sub/real.viv"}}, "add", "sub/real.viv"},
        {{{"link.viv", "ABSOLUTE/other/real.viv"}}, "add", "other/real.viv"},
        {{{"link.viv", "sub/link1"}, {"sub/link1", "../other/real.viv"}}, "add", "other/real.viv"},
        {{{"link.viv", "sub/new.viv"}}, "create", ""},
        {{{"link.viv", "sub/link1"}, {"sub/link1", "new.viv"}}, "add", ""},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        std::filesystem::create_directory(folder.path / "sub");
        std::filesystem::create_directory(folder.path / "other");
        for (const char* real : {"real.viv", "sub/real.viv", "other/real.viv"})
            WriteBytes(folder.File(real), Archive({{"old", "1"}}));
        WriteBytes(folder.File("f"), BytesOf("f"));
        for (const auto& [name, text] : c.links) {
            std::string target = text.starts_with("ABSOLUTE/") ? folder.File(text.substr(9)) : text;
            std::filesystem::create_symlink(target, folder.path / name);
        }
        std::string link = folder.File("link.viv");
        std::string before = LinkText(link);

        VivResult result = Viv({c.command, link, folder.File("f")});
        EXPECT_EQ(LinkText(link), before) << c.written;
        if (c.written.empty()) {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, (c.command == "add" ? "viv: File couldn't be opened: " : "viv: File couldn't be written: ") +
                                      link + "\n");
        } else {
            EXPECT_EQ(result.status, 0) << c.written << " " << result.err;
            Strings expected = c.command == "add" ? Strings{"old=1", "f=f"} : Strings{"f=f"};
            EXPECT_EQ(Loaded(folder.File(c.written)), expected) << c.written;
        }
        for (const char* real : {"real.viv", "sub/real.viv", "other/real.viv"}) {
            if (c.written != real) {
                EXPECT_EQ(Loaded(folder.File(real)), Strings{"old=1"}) << real;
            }
        }
        std::size_t items = 0;
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder.path))
            items += item.path().filename().string().starts_with("~") ? 100u : 1u;
        EXPECT_EQ(items, 6 + c.links.size()) << "no temporary file left";
    }

    TempFolder folder;
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"old", "1"}}));
    ASSERT_EQ(::link(archive.c_str(), folder.File("hard.viv").c_str()), 0);
    WriteBytes(folder.File("f"), BytesOf("f"));
    EXPECT_EQ(Viv({"add", archive, folder.File("f")}).status, 0);
    EXPECT_EQ(Loaded(archive), (Strings{"old=1", "f=f"}));
    EXPECT_EQ(Loaded(folder.File("hard.viv")), Strings{"old=1"});
}
// The access ACL is kept: a user it shuts out of an archive that the user's group may read
// stays shut out after a rewrite.
TEST(ArchiveReplace, KeepsTheAccessAcl)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"old", "1"}}));
    WriteBytes(folder.File("f"), BytesOf("f"));
    ASSERT_EQ(::chmod(archive.c_str(), 0640), 0);
    const std::string quoted = Quoted(archive);
    if (std::system(("setfacl -m u:12345:--- " + quoted + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "setfacl is missing, or the file system of " << folder.path << " has no ACLs";
    const std::string listing = folder.File("acl.txt");
    auto acl = [&] {
        EXPECT_EQ(std::system(("getfacl -c " + quoted + " >" + Quoted(listing)).c_str()), 0);
        return ReadText(listing);
    };
    const std::string before = acl();
    ASSERT_NE(before.find("user:12345:---"), std::string::npos) << before;
    VivResult result = Viv({"add", archive, folder.File("f")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(acl(), before);
    result = RunProgram(folder, "add a.viv f");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(acl(), before);
    EXPECT_EQ(Loaded(archive), (Strings{"old=1", "f=f"}));
}

// Another user's link in a sticky folder that everyone may write (/tmp) is not followed, as
// the kernel would not follow it: viv create cannot be made to replace a file of the caller's
// through it.
TEST(ArchiveReplace, RefusesAnotherUsersLinkInASharedFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's link";
    TempFolder folder;
    std::filesystem::create_directory(folder.path / "shared");
    ASSERT_EQ(::chmod(folder.File("shared").c_str(), 01777), 0);
    const std::string thesis = folder.File("thesis.txt");
    WriteBytes(thesis, BytesOf("thesis"));
    WriteBytes(folder.File("f"), BytesOf("f"));
    const std::string link = folder.File("shared/out.viv");
    std::filesystem::create_symlink(thesis, link);
    ASSERT_EQ(::lchown(link.c_str(), 12345, 12345), 0);

    VivResult result = Viv({"create", link, folder.File("f")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "viv: File couldn't be written: " + link + "\n");
    EXPECT_EQ(ReadText(thesis), "thesis");
    EXPECT_EQ(LinkText(link), thesis);
}
namespace {
// Runs the real program in folder under strace, which fails the callNumber-th newfstatat with
// EIO (none when 0) and writes the calls it saw to trace.txt there.
VivResult RunTraced(const TempFolder& folder, const std::string& arguments, int callNumber)
{
    std::string inject = callNumber > 0 ? " -e inject=newfstatat:error=EIO:when=" + std::to_string(callNumber) : "";
    std::string command = "cd " + Quoted(folder.path.string()) + " && strace -f -qq -e trace=newfstatat" + inject +
                          " -o trace.txt " + Quoted(ProgramPath()) + " " + arguments + " >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    VivResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(folder.File("out.txt")),
                     ReadText(folder.File("err.txt"))};
    std::filesystem::remove(folder.File("out.txt"));
    std::filesystem::remove(folder.File("err.txt"));
    return result;
}
}  // namespace

// Only a missing archive is a new one: when the old archive's attributes cannot be learnt
// (its stat fails with EIO), the command fails and leaves it as it was, its mode and owner
// included, instead of writing a new file that everyone may read. As root, the archive is
// another user's.
TEST(ArchiveReplace, AnArchiveWhoseAttributesCannotBeLearntIsLeftAlone)
{
    const uid_t owner = ::geteuid() == 0 ? 1234 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 1234 : ::getegid();
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing";
    for (const char* command : {"add a.viv f", "remove a.viv old", "rename a.viv old new", "create a.viv f"}) {
        // The same command twice in the same setting: traced, to find the stat of the old
        // archive (the last look at a.viv that follows no link), then with that call failing.
        int callNumber = 0;
        for (int run = 0; run < 2; ++run) {
            TempFolder folder;
            const Bytes original = Archive({{"old", "1"}});
            WriteBytes(folder.File("a.viv"), original);
            WriteBytes(folder.File("f"), BytesOf("f"));
            ASSERT_EQ(::chown(folder.File("a.viv").c_str(), owner, group), 0);
            ASSERT_EQ(::chmod(folder.File("a.viv").c_str(), 0640), 0);
            VivResult result = RunTraced(folder, command, callNumber);
            if (run == 0) {
                ASSERT_EQ(result.status, 0) << command << " " << result.err;
                std::istringstream trace(ReadText(folder.File("trace.txt")));
                int calls = 0;
                for (std::string line; std::getline(trace, line);) {
                    ++calls;
                    if (line.find("\"a.viv\"") != std::string::npos && line.find("AT_SYMLINK_NOFOLLOW") != std::string::npos)
                        callNumber = calls;
                }
                ASSERT_GT(callNumber, 0) << command;
                continue;
            }
            EXPECT_EQ(result.status, 1) << command;
            EXPECT_EQ(result.err, "viv: File couldn't be written: a.viv\n") << command;
            EXPECT_EQ(ReadBytes(folder.File("a.viv")), original) << command;
            struct stat info = StatOf(folder.File("a.viv"));
            EXPECT_EQ(info.st_mode & 07777, 0640u) << command;
            EXPECT_EQ(info.st_uid, owner) << command;
            EXPECT_EQ(folder.Names(), (Strings{"a.viv", "f", "trace.txt"})) << command;
        }
    }
}
#endif
