// A user's file whose name happens to follow the rule of the writer's temporary files ("~",
// seven hex digits whose last three check the first four, ".tmp") is the user's: no command
// removes it, in the archive's folder or in any folder that extract writes into, nor a member
// that extract wrote under such a name.

#include <gtest/gtest.h>

#include <algorithm>

#include "FileSystem.h"
#include "TemporaryName.h"
#include "VivRun.h"

using Strings = std::vector<std::string>;

#ifndef _WIN32
TEST(UsersFiles, AFileOfATemporaryNameSurvivesEveryCommand)
{
    const std::string users = TemporaryName(0x1234);
    const std::string member = TemporaryName(0x4321);
    TempFolder folder;
    std::filesystem::create_directories(folder.path / "out" / "sub");
    for (const std::string& path : {users, "out/" + users, "out/sub/" + users})
        WriteBytes(folder.File(path), BytesOf("mine"));
    WriteBytes(folder.File("f"), BytesOf("f"));
    WriteBytes(folder.File("x.viv"), Archive({{"x", "x"}, {"sub/x", "x"}, {member, "member"}}));
    const std::string archive = folder.File("a.viv");
    const std::string out = folder.File("out");
    const std::vector<Strings> commands = {
        {"create", archive, folder.File("f")},   {"add", archive, folder.File("f")},
        {"rename", archive, "f", "g"},           {"remove", archive, "g"},
        {"extract", folder.File("x.viv"), "-C", out}, {"extract", folder.File("x.viv"), "-C", out},
        {"create", JoinPath(out, "b.viv"), folder.File("f")},
    };
    for (const Strings& command : commands) {
        VivResult result = Viv(command);
        EXPECT_EQ(result.status, 0) << command[0] << " " << result.err;
    }
    VivResult result = RunProgram(folder, "add a.viv f");
    EXPECT_EQ(result.status, 0) << result.err;

    EXPECT_EQ(folder.Names(), (Strings{"a.viv", "f", "out", "x.viv", users}));
    Strings expected = {"b.viv=" + ReadText(JoinPath(out, "b.viv")), "sub/", "sub/x=x", "sub/" + users + "=mine",
                        "x=x", member + "=member", users + "=mine"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(out), expected);
    EXPECT_EQ(ReadText(folder.File(users)), "mine");
}
#endif
