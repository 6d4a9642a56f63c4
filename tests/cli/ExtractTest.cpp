#include <gtest/gtest.h>

#include "FailingCalls.h"
#include "FileSystem.h"
#include "NameEscape.h"
#include "Platform.h"
#include "TemporaryName.h"
#include "VivRun.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

using Strings = std::vector<std::string>;

TEST(Extract, WritesEveryMemberInsideTheFolder)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"a.txt", "abc"}, {"dir/sub\\b.bin", "bb"}, {"empty", ""}, {"dir/c", "c"}}));
    std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    WriteBytes(folder.File("out/a.txt"), BytesOf("older and longer"));

    // The option may stand before the archive.
    VivResult result = Viv({"extract", "-C", out, archive});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(Tree(out), (Strings{"a.txt=abc", "dir/", "dir/c=c", "dir/sub/", "dir/sub/b.bin=bb", "empty="}));
}

TEST(Extract, WritesOnlyTheNamedMembersAndReportsNamesNotThere)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"a", "1"}, {"b", "2"}, {"-C", "3"}, {"B", "4"}}));

    VivResult result = Viv({"extract", archive, "-C", folder.File(""), "b", "--", "-C", "missing", "b", "missing"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "viv: No member of that name: missing\n");
    EXPECT_EQ(Tree(folder.path), (Strings{"-C=3", "a.viv=" + ReadText(archive), "b=2"}));
}

// The first member of a name wins; a later one of the same name, or of a name that leads to
// the same file, is skipped with a message.
TEST(Extract, WritesTheFirstOfMembersThatShareAName)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"a", "first"}, {"d/x", "first x"}, {"a", "second"}, {"d\\x", "second x"}, {"b", "b"}}));
    std::string out = folder.File("out");
    std::filesystem::create_directory(out);

    VivResult result = Viv({"extract", archive, "-C", out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "viv: Member skipped, a member of the same name was written: a\n"
                          "viv: Member skipped, a member of the same name was written: d\\\\x\n");
    EXPECT_EQ(Tree(out), (Strings{"a=first", "b=b", "d/", "d/x=first x"}));

    // Named explicitly, the same holds; a second run may overwrite what the first wrote.
    result = Viv({"extract", archive, "-C", out, "a"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "viv: Member skipped, a member of the same name was written: a\n");
    EXPECT_EQ(Tree(out), (Strings{"a=first", "b=b", "d/", "d/x=first x"}));
}

TEST(Extract, ReportsMembersItCannotWriteAndGoesOn)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"a", "file"}, {"a/b", "under a file"}, {"c", "c"}}));
    std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    std::filesystem::create_directory(out + "/c");

    VivResult result = Viv({"extract", archive, "-C", out});
    EXPECT_EQ(result.status, 1);
    std::string separator(1, std::filesystem::path::preferred_separator);
    EXPECT_EQ(result.err, "viv: Folder couldn't be created: " + EscapeName(out + separator + "a") + "\n" +
                              "viv: File couldn't be written: " + EscapeName(out + separator + "c") + "\n");
    EXPECT_EQ(Tree(out), (Strings{"a=file", "c/"}));

}

// As 7-Zip does: a missing folder is made with the folders above it; what stands in its place
// and is no folder is refused, and so is a folder below a file.
TEST(Extract, MakesAMissingFolderAndTheFoldersAboveIt)
{
    TempFolder folder;
    WriteBytes(folder.File("a.viv"), Archive({{"a", "a"}, {"d/b", "b"}}));
    WriteBytes(folder.File("file"), BytesOf("f"));
    const std::string file = folder.File("file");
    const struct {
        std::string folder;
        int status;
        std::string err;
    } cases[] = {
        {"new", 0, ""},
        {"one/two/three", 0, ""},
        {JoinPath(folder.File("absolute"), "below"), 0, ""},
        {"file", 1, "viv: Folder couldn't be opened: file\n"},
        {JoinPath("file", "below"), 1, "viv: Folder couldn't be created: " + EscapeName(JoinPath("file", "below")) + "\n"},
    };
    for (const auto& c : cases) {
        VivResult result = RunProgram(folder, "extract a.viv -C " + Quoted(c.folder));
        EXPECT_EQ(result.status, c.status) << c.folder;
        EXPECT_EQ(result.err, c.err) << c.folder;
        if (c.status == 0) {
            std::filesystem::path made = std::filesystem::path(c.folder).is_absolute() ? std::filesystem::path(c.folder)
                                                                                       : folder.path / c.folder;
            EXPECT_EQ(Tree(made), (Strings{"a=a", "d/", "d/b=b"})) << c.folder;
        }
    }
    EXPECT_EQ(ReadText(file), "f");
}

// Through the safe writer: whatever step fails, a file is either written whole or left as it
// was, and no temporary file stays behind.
TEST(Extract, AFailedWriteLeavesTheFileAsItWas)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"a", std::string(3 * 1024 * 1024, 'a')}}));
    std::string out = folder.File("out");
    std::filesystem::create_directory(out);
    std::string target = JoinPath(out, "a");
    int calls = 0;
    for (int nth = 1; calls == 0; ++nth) {
        ASSERT_LT(nth, 100) << "the write never ran clean";
        WriteBytes(target, BytesOf("old"));
        VivResult result;
        int failed = 0;
        {
            CallFailure failure(FailingCall::fileChanged, Inside("out"), nth);
            result = Viv({"extract", archive, "-C", out});
            failed = FailedCalls();
        }
        if (failed == 0) {
            EXPECT_EQ(result.status, 0);
            calls = nth;
            break;
        }
        if (result.status == 0) {
            EXPECT_EQ(Tree(out), Strings{"a=" + std::string(3 * 1024 * 1024, 'a')}) << "call " << nth;
            continue;
        }
        EXPECT_EQ(result.err, "viv: File couldn't be written: " + EscapeName(target) + "\n") << "call " << nth;
        EXPECT_EQ(Tree(out), Strings{"a=old"}) << "call " << nth;
    }
    EXPECT_GE(calls, 4);  // create, write, close, replace
    EXPECT_EQ(Tree(out), Strings{"a=" + std::string(3 * 1024 * 1024, 'a')});
}

// A killed extraction may leave temporary files in the folders it wrote to (where the system
// cannot make a file without a name): the next one into those folders removes them, and
// leaves alone what is not on its way or not its own.
TEST(Extract, RemovesTheDebrisOfKilledRunsOnItsWay)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"a", "a"}, {"sub/b", "b"}}));
    std::string out = folder.File("out");
    std::filesystem::create_directories(folder.path / "out" / "sub");
    std::filesystem::create_directories(folder.path / "out" / "other");
    const std::string inOther = "other/" + TemporaryName(3);
    const Strings debris = {TemporaryName(1), "sub/" + TemporaryName(2), inOther, "~000000g.tmp"};
    for (const std::string& name : debris)
        WriteDebris(JoinPath(out, name), BytesOf("debris"));

    VivResult result = Viv({"extract", archive, "-C", out});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Tree(out), (Strings{"a=a", "other/", inOther + "=debris", "sub/", "sub/b=b", "~000000g.tmp=debris"}));
#ifdef _WIN32
    for (const std::string& name : debris)
        SetFileAttributesA(JoinPath(out, name).c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

#ifndef _WIN32
// On POSIX a name is bytes: a part that ends in a byte of 0x80 or more (the last byte of a
// UTF-8 character, or one that would lead a double-byte character in code page 932) is
// written as it is. Only on Windows, where the system reads names in such a code page, is a
// part that ends in a lone lead byte refused.
TEST(Extract, WritesPartsEndingInHighBytesAsTheyAre)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"caf\xc3\xa9/x", "1"},
                                 {"r\xc3\xa9sum\xc3\xa9", "2"},
                                 {"\xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e", "3"},
                                 {"x\x83/b", "4"},
                                 {"y/c\x83", "5"},
                                 {"na\xc3/\xff", "6"}}));
    std::string out = folder.File("out");
    VivResult result = Viv({"extract", archive, "-C", out});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Tree(out), (Strings{"caf\xc3\xa9/", "caf\xc3\xa9/x=1", "na\xc3/", "na\xc3/\xff=6", "r\xc3\xa9sum\xc3\xa9=2", "x\x83/", "x\x83/b=4",
                                  "y/", "y/c\x83=5", "\xe6\x97\xa5\xe6\x9c\xac/", "\xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e=3"}));
}
#endif
