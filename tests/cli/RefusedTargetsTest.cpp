// Targets that a command refuses to replace, before anything is written: what is no regular
// file (a FIFO, a device), an archive the caller may not write, and one the new file could not
// be given back to (a team folder, where a member of the group may write another user's file).

#include <gtest/gtest.h>

#include "NameEscape.h"
#include "VivRun.h"

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using Strings = std::vector<std::string>;

namespace {
// Users and a group of the tests' own, made once (as root) and kept for later runs.
const char* const ownerName = "tamsel-owner";    // not in the group
const char* const memberName = "tamsel-member";  // in the group
const char* const groupName = "tamsel-art";

bool MakeUsers()
{
    if (!::getgrnam(groupName) && std::system((std::string("groupadd ") + groupName + " 2>/dev/null").c_str()) != 0)
        return false;
    for (const auto& [user, groups] : {std::pair{ownerName, ""}, std::pair{memberName, groupName}}) {
        if (::getpwnam(user))
            continue;
        std::string command = std::string("useradd -M -N -s /usr/sbin/nologin") + (*groups ? " -G " : "") + groups +
                              " " + user + " 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return false;
    }
    return ::getpwnam(ownerName) && ::getpwnam(memberName) && ::getgrnam(groupName);
}

// The real program run in folder as user, with the user's groups.
VivResult RunAs(const char* user, const TempFolder& folder, const std::string& arguments)
{
    return RunProgram(folder, std::string("-u ") + user + " -- " + Quoted(ProgramPath()) + " " + arguments,
                      "/usr/sbin/runuser");
}

std::string Refused(const std::string& path, std::string_view reason)
{
    return "viv: File couldn't be written: " + EscapeName(path) + "\nviv: " + std::string(reason) + "\n";
}
}  // namespace

// A FIFO or a device under the archive's name, or at the end of a link, stays what it is: the
// command is refused before any file is made.
TEST(RefusedTargets, ATargetThatIsNoRegularFile)
{
    const struct {
        const char* name;
        mode_t type;
        bool throughLink;
    } cases[] = {
        {"FIFO", S_IFIFO, false},
        {"FIFO behind a link", S_IFIFO, true},
        {"device like /dev/null", S_IFCHR, false},
        {"device behind a link", S_IFCHR, true},
    };
    for (const auto& c : cases) {
        if (c.type == S_IFCHR && ::geteuid() != 0) {
            std::printf("skipped without root (mknod of a device): %s\n", c.name);
            continue;
        }
        TempFolder folder;
        const std::string node = folder.File("node");
        ASSERT_EQ(::mknod(node.c_str(), c.type | 0666, c.type == S_IFCHR ? makedev(1, 3) : 0), 0) << c.name;
        if (c.throughLink)
            std::filesystem::create_symlink("node", folder.path / "a.viv");
        const std::string target = c.throughLink ? folder.File("a.viv") : node;
        WriteBytes(folder.File("f"), BytesOf("f"));
        const Strings before = folder.Names();
        for (const char* command : {"create", "add"}) {
            VivResult result = Viv({command, target, folder.File("f")});
            EXPECT_EQ(result.status, 1) << c.name << " " << command;
            // add reads the archive first, and only a regular file is read.
            EXPECT_EQ(result.err, std::string(command == std::string("add") ? "viv: File couldn't be opened: "
                                                                           : "viv: File couldn't be written: ") +
                                      target + "\n")
                << c.name;
            EXPECT_EQ(StatOf(node).st_mode & S_IFMT, c.type) << c.name;
            EXPECT_EQ(folder.Names(), before) << c.name;
        }
    }
}

// An archive its owner made read-only (chmod 444) is not replaced by its owner's commands, as
// Windows refuses a read-only file; root may, as the system lets root write it.
TEST(RefusedTargets, AReadOnlyArchive)
{
    const bool root = ::geteuid() == 0;
    if (root && !MakeUsers())
        GTEST_SKIP() << "useradd could not make the tests' users";
    const uid_t owner = root ? ::getpwnam(ownerName)->pw_uid : ::geteuid();
    TempFolder folder;
    ASSERT_EQ(::chown(folder.path.c_str(), owner, static_cast<gid_t>(-1)), 0);
    const std::string archive = folder.File("a.viv");
    const Bytes original = Archive({{"old", "1"}});
    WriteBytes(archive, original);
    WriteBytes(folder.File("n.txt"), BytesOf("n"));
    ASSERT_EQ(::chown(archive.c_str(), owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(archive.c_str(), 0444), 0);
    for (const char* command : {"add a.viv n.txt", "remove a.viv old", "rename a.viv old new", "create a.viv n.txt"}) {
        VivResult result = root ? RunAs(ownerName, folder, command) : RunProgram(folder, command);
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.err, Refused("a.viv", "The file is read-only.")) << command;
        EXPECT_EQ(ReadBytes(archive), original) << command;
        EXPECT_EQ(StatOf(archive).st_mode & 07777, 0444u) << command;
        EXPECT_EQ(folder.Names(), (Strings{"a.viv", "n.txt"})) << command;
    }
    if (root) {
        VivResult result = RunProgram(folder, "add a.viv n.txt");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Loaded(archive), (Strings{"old=1", "n.txt=n"}));
        EXPECT_EQ(StatOf(archive).st_uid, owner);
    }
}

// A team folder (set-group-ID, the group may write): a member of the group may write another
// user's archive (owner:group 0660), but a new file would be the member's, and the owner, not in
// the group, could no longer open their own archive. The command is refused and the archive
// stays the owner's; the owner's own commands still work.
TEST(RefusedTargets, AnArchiveThatWouldBeTakenFromItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make the users and the team folder";
    if (!MakeUsers())
        GTEST_SKIP() << "useradd could not make the tests' users";
    const uid_t owner = ::getpwnam(ownerName)->pw_uid;
    const gid_t team = ::getgrnam(groupName)->gr_gid;
    TempFolder folder;
    ASSERT_EQ(::chown(folder.path.c_str(), owner, team), 0);
    ASSERT_EQ(::chmod(folder.path.c_str(), 02775), 0);
    const std::string archive = folder.File("a.viv");
    const Bytes original = Archive({{"old", "1"}});
    WriteBytes(archive, original);
    WriteBytes(folder.File("n.txt"), BytesOf("n"));
    ASSERT_EQ(::chown(archive.c_str(), owner, team), 0);
    ASSERT_EQ(::chmod(archive.c_str(), 0660), 0);

    for (const char* command : {"add a.viv n.txt", "create a.viv n.txt"}) {
        VivResult result = RunAs(memberName, folder, command);
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.err, Refused("a.viv", "Its owner could not be kept.")) << command;
        EXPECT_EQ(ReadBytes(archive), original) << command;
        struct stat info = StatOf(archive);
        EXPECT_EQ(info.st_uid, owner) << command;
        EXPECT_EQ(info.st_gid, team) << command;
        EXPECT_EQ(info.st_mode & 07777, 0660u) << command;
        EXPECT_EQ(folder.Names(), (Strings{"a.viv", "n.txt"})) << command;
    }
    VivResult list = RunAs(ownerName, folder, "list a.viv");
    EXPECT_EQ(list.status, 0) << list.err;
    VivResult add = RunAs(ownerName, folder, "add a.viv n.txt");
    EXPECT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(Loaded(archive), (Strings{"old=1", "n.txt=n"}));
    struct stat info = StatOf(archive);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, team);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
}
#endif
