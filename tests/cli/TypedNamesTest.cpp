// A NAME may be typed as the name itself or as viv list printed it: a name pasted from the
// listing selects its member.

#include <gtest/gtest.h>

#include "VivRun.h"

using Strings = std::vector<std::string>;

TEST(TypedNames, APrintedNameSelectsItsMember)
{
    TempFolder folder;
    const Bytes archive = Archive({{"text\\readme.txt", "r"}, {"esc\x1b", "e"}, {"x\\y", "one"}, {"x\\\\y", "two"}});
    WriteBytes(folder.File("a.viv"), archive);
    VivResult result = RunProgram(folder, "list a.viv");
    EXPECT_EQ(result.out, "1\ttext\\\\readme.txt\n1\tesc\\x1b\n3\tx\\\\y\n3\tx\\\\\\\\y\n");

    // As printed, and as meant: the same member.
    for (const char* typed : {"text\\\\readme.txt", "text\\readme.txt"}) {
        std::filesystem::remove_all(folder.path / "out");
        result = RunProgram(folder, "extract a.viv -C out " + Quoted(typed));
        EXPECT_EQ(result.status, 0) << typed << ": " << result.err;
        EXPECT_EQ(Tree(folder.path / "out"), (Strings{"text/", "text/readme.txt=r"})) << typed;
    }

    // A name that is itself a member is taken as it is: x\\y is the member of two backslashes.
    const struct {
        std::string command;
        Strings members;
    } cases[] = {
        {"remove a.viv " + Quoted("text\\\\readme.txt"), {"esc\x1b=e", "x\\y=one", "x\\\\y=two"}},
        {"remove a.viv " + Quoted("esc\\x1b") + " " + Quoted("x\\\\y"), {"text\\readme.txt=r", "x\\y=one"}},
        {"remove a.viv " + Quoted("x\\\\\\\\y"), {"text\\readme.txt=r", "esc\x1b=e", "x\\y=one"}},
        {"rename a.viv " + Quoted("esc\\x1B") + " esc", {"text\\readme.txt=r", "esc=e", "x\\y=one", "x\\\\y=two"}},
    };
    for (const auto& c : cases) {
        WriteBytes(folder.File("a.viv"), archive);
        result = RunProgram(folder, c.command);
        EXPECT_EQ(result.status, 0) << c.command << ": " << result.err;
        EXPECT_EQ(Loaded(folder.File("a.viv")), c.members) << c.command;
    }

    // What selects no member either way is reported as typed.
    WriteBytes(folder.File("a.viv"), archive);
    result = RunProgram(folder, "extract a.viv -C out " + Quoted("esc\\x1c"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "viv: No member of that name: esc\\\\x1c\n");
    result = RunProgram(folder, "remove a.viv " + Quoted("text\\\\x"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "viv: No member of that name: text\\\\\\\\x\n");
    EXPECT_EQ(ReadBytes(folder.File("a.viv")), archive);
}
