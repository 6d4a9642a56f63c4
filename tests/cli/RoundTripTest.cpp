// The modder's round trip: extract an archive, change some files, add the folder back; every
// member keeps its name and its place, and only the changed bytes change.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "FileSystem.h"
#include "VivRun.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using Strings = std::vector<std::string>;
using Members = std::vector<std::pair<std::string, std::string>>;

namespace {
// As archives made on Windows have them: backslashes, and not in byte order.
const Members game = {
    {"data\\cars\\z.fsh", "zz"},
    {"data\\cars\\a.fsh", "aaa"},
    {"readme.txt", "read me"},
    {"art\\b.tga", "bb"},
};

void WriteTree(const TempFolder& folder, const Members& files)
{
    for (const auto& [name, data] : files) {
        std::filesystem::create_directories(std::filesystem::path(folder.File(name)).parent_path());
        WriteBytes(folder.File(name), BytesOf(data));
    }
}
}  // namespace

// A file replaces the member that extract writes to its path, whichever separator the name
// uses, and keeps the member's name byte for byte; any other file is appended, in create's
// order, joined by the separator of the archive's names.
TEST(RoundTrip, AddPutsEachFileWhereExtractTookItFrom)
{
    const struct {
        const char* what;
        Members members;
        Members files;  // under mod
        Strings expected;
    } cases[] = {
        {"a backslash name", {{"data\\a.fsh", "1"}, {"x.txt", "x"}}, {{"mod/data/a.fsh", "new"}},
         {"data\\a.fsh=new", "x.txt=x"}},
        {"a slash name", {{"x.txt", "x"}, {"data/a.fsh", "1"}}, {{"mod/data/a.fsh", "new"}},
         {"x.txt=x", "data/a.fsh=new"}},
        {"both in one name, several parts", {{"a/b\\c\\d.txt", "1"}}, {{"mod/a/b/c/d.txt", "new"}},
         {"a/b\\c\\d.txt=new"}},
        {"two members of one path: the first", {{"s\\f", "1"}, {"s/f", "2"}}, {{"mod/s/f", "new"}},
         {"s\\f=new", "s/f=2"}},
        {"a name extract skips is no place", {{"a\\..\\f", "1"}}, {{"mod/f", "new"}}, {"a\\..\\f=1", "f=new"}},
        {"letter case counts", {{"Data\\a", "1"}}, {{"mod/data/a", "new"}}, {"Data\\a=1", "data\\a=new"}},
        {"appended with '\\' when every name with a separator has it", {{"a\\b", "1"}, {"top", "t"}},
         {{"mod/n/m", "new"}}, {"a\\b=1", "top=t", "n\\m=new"}},
        {"appended with '/' when a name has '/'", {{"a\\b", "1"}, {"c/d", "2"}}, {{"mod/n/m", "new"}},
         {"a\\b=1", "c/d=2", "n/m=new"}},
        {"appended with '/' when no name has a separator", {{"top", "t"}}, {{"mod/n/m", "new"}},
         {"top=t", "n/m=new"}},
        {"appended in byte order, folder by folder", {{"x\\y", "1"}},
         {{"mod/z/1", "z1"}, {"mod/b", "b"}, {"mod/a/2", "a2"}, {"mod/x/y", "new"}},
         {"x\\y=new", "a\\2=a2", "b=b", "z\\1=z1"}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteTree(folder, c.files);
        std::string archive = folder.File("game.viv");
        WriteBytes(archive, Archive(c.members));
        VivResult result = Viv({"add", archive, folder.File("mod")});
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(result.out + result.err, "") << c.what;
        EXPECT_EQ(Loaded(archive), c.expected) << c.what;
    }
}

// As a user types it, with the real program: unchanged, the archive comes back byte for byte;
// changed, only the changed members' bytes differ; a new file is appended with '\'.
TEST(RoundTrip, ExtractAndAddBackGivesTheSameArchive)
{
    TempFolder folder;
    WriteBytes(folder.File("game.viv"), Archive(game));
    VivResult result = RunProgram(folder, "extract game.viv -C mod");
    ASSERT_EQ(result.status, 0) << result.err;
    result = RunProgram(folder, "add game.viv mod");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(ReadBytes(folder.File("game.viv")), Archive(game));

    WriteBytes(folder.File("mod/data/cars/a.fsh"), BytesOf("a new car"));
    WriteBytes(folder.File("mod/art/b.tga"), BytesOf("B"));
    result = RunProgram(folder, "add game.viv mod");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    const Members changed = {
        {"data\\cars\\z.fsh", "zz"}, {"data\\cars\\a.fsh", "a new car"}, {"readme.txt", "read me"}, {"art\\b.tga", "B"}};
    EXPECT_EQ(ReadBytes(folder.File("game.viv")), Archive(changed));

    WriteBytes(folder.File("mod/data/cars/m.fsh"), BytesOf("new"));
    result = RunProgram(folder, "add game.viv mod");
    EXPECT_EQ(result.status, 0) << result.err;
    Members added = changed;
    added.emplace_back("data\\cars\\m.fsh", "new");
    EXPECT_EQ(ReadBytes(folder.File("game.viv")), Archive(added));
}

// -C DIR: the PATHs after it are taken inside DIR and named by their paths inside it, files and
// folders alike; before it, or without it, a file given alone is named by its file name.
TEST(RoundTrip, PathsAfterDashCAreNamedInsideItsFolder)
{
    TempFolder folder;
    WriteTree(folder, {{"mod/data/cars/z.fsh", "Z"}, {"mod/data/cars/a.fsh", "A"}, {"mod/readme.txt", "R"},
                       {"mod/art/b.tga", "B"}});
    const std::string mod = folder.File("mod");
    const std::string archive = folder.File("game.viv");
    const std::string made = folder.File("new.viv");
    const struct {
        Strings arguments;  // after the command and the archive
        std::string command;
        Strings expected;
    } cases[] = {
        {{"-C", mod, "data/cars/a.fsh"}, "add",
         {"data\\cars\\z.fsh=zz", "data\\cars\\a.fsh=A", "readme.txt=read me", "art\\b.tga=bb"}},
        {{"-C", mod, "data"}, "add", {"data\\cars\\z.fsh=Z", "data\\cars\\a.fsh=A", "readme.txt=read me", "art\\b.tga=bb"}},
        {{"-C", mod, "."}, "add", {"data\\cars\\z.fsh=Z", "data\\cars\\a.fsh=A", "readme.txt=R", "art\\b.tga=B"}},
        {{"-C", mod, "./art//b.tga", "readme.txt"}, "add",
         {"data\\cars\\z.fsh=zz", "data\\cars\\a.fsh=aaa", "readme.txt=R", "art\\b.tga=B"}},
        {{"-C", JoinPath(mod, "data"), "cars/a.fsh"}, "add",
         {"data\\cars\\z.fsh=zz", "data\\cars\\a.fsh=aaa", "readme.txt=read me", "art\\b.tga=bb", "cars\\a.fsh=A"}},
        {{folder.File("mod/data/cars/a.fsh")}, "add",
         {"data\\cars\\z.fsh=zz", "data\\cars\\a.fsh=aaa", "readme.txt=read me", "art\\b.tga=bb", "a.fsh=A"}},
        {{"-C", mod, "data", "readme.txt"}, "create", {"data/cars/a.fsh=A", "data/cars/z.fsh=Z", "readme.txt=R"}},
        {{folder.File("mod/readme.txt"), "-C", mod, "art", "-C", JoinPath(mod, "data"), "cars"}, "create",
         {"readme.txt=R", "art/b.tga=B", "cars/a.fsh=A", "cars/z.fsh=Z"}},
    };
    for (const auto& c : cases) {
        WriteBytes(archive, Archive(game));
        std::filesystem::remove(made);
        const std::string& target = c.command == "add" ? archive : made;
        Strings arguments = {c.command, target};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        VivResult result = Viv(arguments);
        EXPECT_EQ(result.status, 0) << c.command << " " << c.arguments.back();
        EXPECT_EQ(result.out + result.err, "") << c.command << " " << c.arguments.back();
        EXPECT_EQ(Loaded(target), c.expected) << c.command << " " << c.arguments.back();
    }

    // A PATH that leads out of the folder would make a name extract refuses: nothing is written.
    for (const char* outside : {"../mod/readme.txt", "data/../../x"}) {
        WriteBytes(archive, Archive(game));
        VivResult result = Viv({"add", archive, "-C", mod, outside});
        EXPECT_EQ(result.status, 1) << outside;
        EXPECT_EQ(result.err, "viv: Path is not inside the folder given by -C: " + std::string(outside) + "\n");
        EXPECT_EQ(ReadBytes(archive), Archive(game)) << outside;
    }
    WriteBytes(archive, Archive(game));
    VivResult result = Viv({"add", archive, "-C", mod, mod});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "viv: Path is not inside the folder given by -C: " + mod + "\n");
}

// `viv create all.viv .` run twice: the second run does not pack the first one's archive, and
// says so without failing, as tar does. So for add, and for a link to the archive.
TEST(RoundTrip, TheArchiveBeingWrittenIsLeftOut)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path / "w");
    WriteBytes(folder.File("w/f"), BytesOf("f"));
    VivResult result = RunProgram(folder, "create w/all.viv w");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    const Bytes first = ReadBytes(folder.File("w/all.viv"));
    EXPECT_EQ(first, Archive({{"f", "f"}}));

    const std::string note = "viv: Left out, the archive being written: " + JoinPath("w", "all.viv") + "\n";
    result = RunProgram(folder, "create w/all.viv w");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, note);
    EXPECT_EQ(ReadBytes(folder.File("w/all.viv")), first);

    WriteBytes(folder.File("w/f"), BytesOf("changed"));
    result = RunProgram(folder, "add w/all.viv w");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, note);
    EXPECT_EQ(Loaded(folder.File("w/all.viv")), (Strings{"f=changed"}));

#ifndef _WIN32
    std::filesystem::create_directory(folder.path / "sub");
    std::filesystem::create_symlink("../w/all.viv", folder.path / "sub" / "link");
    std::filesystem::create_hard_link(folder.path / "w" / "all.viv", folder.path / "sub" / "hard");
    result = Viv({"add", folder.File("w/all.viv"), folder.File("sub")});
    EXPECT_EQ(result.status, 0);
    const std::string leftOut = "viv: Left out, the archive being written: ";
    EXPECT_EQ(result.err, leftOut + folder.File("sub/hard") + "\n" + leftOut + folder.File("sub/link") + "\n");
    EXPECT_EQ(Loaded(folder.File("w/all.viv")), (Strings{"f=changed"}));
#endif
}

#ifndef _WIN32
// A member name of 4,000 bytes, which extract writes through folders opened one from another,
// is packed again by create and add: the walk goes the same way, never by the whole path,
// which is longer than a path may be.
TEST(RoundTrip, ATreeDeeperThanThePathLimitIsPackedAgain)
{
    TempFolder folder;
    std::string deep;
    for (int part = 0; part < 21; ++part)
        deep += std::string(192, static_cast<char>('a' + part)) + "/";
    deep += "file";
    ASSERT_GE(deep.size(), 4000u);
    ASSERT_GT(folder.File("t/").size() + deep.size(), 4096u);
    const Members members = {{"top", "t"}, {deep, "deep"}};
    WriteBytes(folder.File("a.viv"), Archive(members));
    VivResult result = Viv({"extract", folder.File("a.viv"), "-C", folder.File("t")});
    ASSERT_EQ(result.status, 0) << result.err;

    result = Viv({"create", folder.File("b.viv"), folder.File("t")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadBytes(folder.File("b.viv")), Archive({{deep, "deep"}, {"top", "t"}}));

    result = Viv({"add", folder.File("a.viv"), folder.File("t")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadBytes(folder.File("a.viv")), Archive(members));
}

// A link whose target cannot be looked at (no search permission on its folder, EACCES) may
// well lead to a file: the tree cannot be read whole, so no archive is written, where a link
// that leads nowhere is only left out.
TEST(RoundTrip, ALinkWhoseTargetCannotBeExaminedMakesNoArchive)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user, for whom a folder has no search permission";
    const uid_t user = 65534;  // nobody
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
    std::filesystem::create_directories(folder.path / "t");
    std::filesystem::create_directories(folder.path / "locked");
    WriteBytes(folder.File("t/f"), BytesOf("f"));
    WriteBytes(folder.File("locked/x"), BytesOf("x"));
    ASSERT_EQ(::chmod(folder.File("locked").c_str(), 0700), 0);
    std::filesystem::create_symlink("../locked/x", folder.path / "t" / "link");
    std::filesystem::create_symlink("../missing", folder.path / "t" / "dangling");

    const std::string archive = folder.File("t.viv");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(99);
        VivResult result = Viv({"create", archive, folder.File("t")});
        bool expected = result.status == 1 &&
                        result.err == "viv: Left out, a link to a folder or not a regular file: " +
                                          folder.File("t/dangling") + "\n" +
                                          "viv: File couldn't be opened: " + folder.File("t/link") + "\n";
        if (!expected)
            std::fprintf(stderr, "exit status %d, messages:\n%s", result.status, result.err.c_str());
        ::_exit(expected ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "wrong exit status or messages (99: the user could not be taken on)";
    EXPECT_FALSE(std::filesystem::exists(archive));
}
#endif
