// create of a folder takes its whole tree, as extract makes it: the two are inverses.

#include <gtest/gtest.h>

#include <cstring>

#include "FailingCalls.h"
#include "FileSystem.h"
#include "SafeFile.h"
#include "VivRun.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "Platform.h"
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using Strings = std::vector<std::string>;

namespace {
// Members at depths 0 to 3, names with blanks, in the order create gives them: each folder's
// entries in byte order of their names, a sub-folder's members in the place of its name.
const std::vector<std::pair<std::string, std::string>> treeMembers = {
    {"a b/c d/e f/deep file.txt", "3"},
    {"a b/c d/two.txt", "22"},
    {"a b/one.txt", "1"},
    {"a b.txt", "blank"},
    {"top.txt", "top"},
    {"z/last", ""},
};
}  // namespace

TEST(CreateTree, IsTheInverseOfExtract)
{
    TempFolder folder;
    WriteBytes(folder.File("a.viv"), Archive(treeMembers));
    VivResult result = RunProgram(folder, "extract a.viv -C t");
    ASSERT_EQ(result.status, 0) << result.err;
    result = RunProgram(folder, "create b.viv t");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(ReadBytes(folder.File("b.viv")), ReadBytes(folder.File("a.viv")));
}

// The same tree gives the same bytes on every system: one separator, '/', and byte order.
TEST(CreateTree, GivesTheSameArchiveOnEverySystem)
{
    TempFolder folder;
    for (const char* name : {"t/a/x", "t/a b", "t/a.txt", "t/B.txt", "t/a/y/z"})
        std::filesystem::create_directories(std::filesystem::path(folder.File(name)).parent_path());
    for (const char* name : {"t/a/x", "t/a b", "t/a.txt", "t/B.txt", "t/a/y/z"})
        WriteFileSafely(folder.File(name), name + 2, std::strlen(name + 2));
    VivResult result = Viv({"create", folder.File("t.viv"), folder.File("t")});
    EXPECT_EQ(result.status, 0) << result.err;
    // Header, five records of 8 bytes + name + NUL (66 in all, from 16 to 82), then the data.
    const Bytes expected = Concat({Header(82 + 21, 5, 82), Record(82, 5, "B.txt"), Record(87, 3, "a/x"),
                                   Record(90, 5, "a/y/z"), Record(95, 3, "a b"), Record(98, 5, "a.txt"),
                                   BytesOf("B.txta/xa/y/za ba.txt")});
    EXPECT_EQ(ReadBytes(folder.File("t.viv")), expected);
}

#ifndef _WIN32
// A link to a file adds the file, as zip does; a link to a folder is not followed, and it and
// whatever is not a regular file is named as left out: the rest is written, exit status 1.
TEST(CreateTree, LeavesOutWhatIsNoFileAndSaysSo)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.path / "t" / "sub");
    WriteBytes(folder.File("t/f"), BytesOf("f"));
    WriteBytes(folder.File("t/sub/g"), BytesOf("g"));
    WriteBytes(folder.File("outside"), BytesOf("outside"));
    std::filesystem::create_symlink(folder.path / "outside", folder.path / "t" / "to file");
    std::filesystem::create_directory_symlink(folder.path / "t", folder.path / "t" / "sub" / "to folder");
    std::filesystem::create_symlink(folder.path / "missing", folder.path / "t" / "dangling");
    ASSERT_EQ(::mkfifo(folder.File("t/fifo").c_str(), 0600), 0);
    int unixSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = folder.File("t/socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    std::string archive = folder.File("t.viv");
    VivResult result = Viv({"create", archive, folder.File("t")});
    ::close(unixSocket);
    EXPECT_EQ(result.status, 1);
    const std::string leftOut = "viv: Left out, a link to a folder or not a regular file: ";
    EXPECT_EQ(result.err, leftOut + folder.File("t/dangling") + "\n" + leftOut + folder.File("t/fifo") + "\n" +
                              leftOut + folder.File("t/socket") + "\n" + leftOut + folder.File("t/sub/to folder") +
                              "\n");
    EXPECT_EQ(Loaded(archive), (Strings{"f=f", "sub/g=g", "to file=outside"}));
}
#endif

// A listing that fails, an entry that cannot be examined, a folder that cannot be opened:
// each is reported with its path and no archive is written, the old one kept whole.
TEST(CreateTree, AFolderThatCannotBeReadWholeMakesNoArchive)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.path / "t" / "sub");
    for (const char* name : {"t/a", "t/b", "t/sub/c", "t/sub/d"})
        WriteBytes(folder.File(name), BytesOf(name));
    std::string archive = folder.File("t.viv");
    const Bytes old = Archive({{"old", "old"}});
    const std::string t = folder.File("t");
    const std::string sub = JoinPath(t, "sub");
    const struct {
        FailingCall call;
        const char* path;
        std::string message;
        std::vector<std::string> later = {};  // the messages of the second call on, if others
    } cases[] = {
        {FailingCall::folderRead, "/t", "viv: Folder couldn't be read: " + t + "\n"},
        {FailingCall::folderRead, "/t/sub", "viv: Folder couldn't be read: " + sub + "\n"},
#ifndef _WIN32
        {FailingCall::entryExamined, "/t/b", "viv: File couldn't be opened: " + JoinPath(t, "b") + "\n"},
        {FailingCall::entryExamined, "/t/sub/c", "viv: File couldn't be opened: " + JoinPath(sub, "c") + "\n"},
        // The walk opens the folder, and the copy opens it again on the way to each file.
        {FailingCall::folderOpened, "/t/sub", "viv: Folder couldn't be opened: " + sub + "\n",
         {"viv: File couldn't be opened: " + JoinPath(sub, "c") + "\n",
          "viv: File couldn't be opened: " + JoinPath(sub, "d") + "\n"}},
#endif
    };
    for (const auto& c : cases) {
        int failed = 0;
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, 10) << c.path << ": never ran clean";
            WriteBytes(archive, old);
            VivResult result;
            {
                CallFailure failure(c.call, c.path, nth);
                result = Viv({"create", archive, t});
                failed = FailedCalls();
            }
            if (failed == 0) {
                EXPECT_GT(nth, 1) << c.path << ": the call was never made";
                EXPECT_EQ(result.status, 0) << c.path;
                EXPECT_EQ(Loaded(archive), (Strings{"a=t/a", "b=t/b", "sub/c=t/sub/c", "sub/d=t/sub/d"}));
                break;
            }
            EXPECT_EQ(result.status, 1) << c.path << ", call " << nth;
            const auto later = static_cast<std::size_t>(nth - 2);
            EXPECT_EQ(result.err, nth == 1 || later >= c.later.size() ? c.message : c.later[later])
                << c.path << ", call " << nth;
            EXPECT_EQ(ReadBytes(archive), old) << c.path << ", call " << nth;
            EXPECT_EQ(folder.Names(), (Strings{"t", "t.viv"})) << c.path << ", call " << nth;
        }
    }
}

#ifdef _WIN32
// Windows' special files, which wine does not make: an AF_UNIX socket and WSL's FIFOs and
// devices are reparse points of tags that are no name surrogates yet hold no data either;
// opened as files they fail, so the walk leaves them out and names them, as on POSIX. Every
// other reparse point that is no link is an ordinary file or folder.
TEST(CreateTree, TakesEachListedEntryByItsAttributesAndTag)
{
    constexpr DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT, folder = FILE_ATTRIBUTE_DIRECTORY;
    const struct {
        const char* name;
        DWORD attributes;
        DWORD tag;  // dwReserved0, which counts only for a reparse point
        ListedAs taken;
    } cases[] = {
        {"file", FILE_ATTRIBUTE_NORMAL, 0, ListedAs::file},
        {"file with a stray dwReserved0", FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_AF_UNIX, ListedAs::file},
        {"folder", folder, 0, ListedAs::folder},
        {"device", FILE_ATTRIBUTE_DEVICE, 0, ListedAs::leftOut},
        {"AF_UNIX socket", reparse, IO_REPARSE_TAG_AF_UNIX, ListedAs::leftOut},
        {"LX_FIFO (WSL)", reparse, 0x80000024, ListedAs::leftOut},
        {"LX_CHR (WSL)", reparse, 0x80000025, ListedAs::leftOut},
        {"LX_BLK (WSL)", reparse, 0x80000026, ListedAs::leftOut},
        {"SYMLINK to a file", reparse, IO_REPARSE_TAG_SYMLINK, ListedAs::linkToFile},
        {"LX_SYMLINK (WSL)", reparse, 0xA000001D, ListedAs::linkToFile},
        {"SYMLINK to a folder", reparse | folder, IO_REPARSE_TAG_SYMLINK, ListedAs::leftOut},
        {"junction", reparse | folder, IO_REPARSE_TAG_MOUNT_POINT, ListedAs::leftOut},
        {"DEDUP file", reparse, IO_REPARSE_TAG_DEDUP, ListedAs::file},
        {"CLOUD file (OneDrive)", reparse, IO_REPARSE_TAG_CLOUD_6, ListedAs::file},
        {"WOF file", reparse, IO_REPARSE_TAG_WOF, ListedAs::file},
        {"CLOUD folder", reparse | folder, IO_REPARSE_TAG_CLOUD, ListedAs::folder},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakeListedEntry(c.attributes, c.tag), c.taken) << c.name;
}
#endif
