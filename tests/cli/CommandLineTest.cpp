/*
 * Runs the viv command line through Viv and RunProgram and checks exit status, standard output and
 * standard error together. A usage error exits 2 with a one-line message. The message is followed
 * by the usage text of the command named, or by the general usage when no known command is given.
 * Help and version exit 0 and write only to standard output. The Program test runs the built
 * program through a shell in a temporary folder. It therefore also covers the output bytes and the
 * current folder as extract's default.
 */
#include <gtest/gtest.h>

#include "ToolTexts.h"
#include "VivRun.h"

using Strings = std::vector<std::string>;

TEST(CommandLine, UsageErrorsExitWithTwoAndTheUsage)
{
    const std::string general(toolTexts::usage);
    const std::string extract(toolTexts::extractUsage);
    const std::string rename(toolTexts::renameUsage);
    // Command names match case-sensitively, so "LIST" is unknown. An option that needs a value
    // fails when nothing follows it. An option a command does not take is named exactly as given,
    // a --directory= form included. remove rejects -C, which extract and add take.
    const struct {
        Strings arguments;
        std::string err;
    } cases[] = {
        {{}, "viv: No command given.\n" + general},
        {{"unpack", "a.viv"}, "viv: Unknown command: unpack\n" + general},
        {{"LIST", "a.viv"}, "viv: Unknown command: LIST\n" + general},
        {{"list"}, "viv: Wrong number of arguments.\n" + std::string(toolTexts::listUsage)},
        {{"list", "a.viv", "b.viv"}, "viv: Wrong number of arguments.\n" + std::string(toolTexts::listUsage)},
        {{"check", "-v", "a.viv"}, "viv: Unknown option: -v\n" + std::string(toolTexts::checkUsage)},
        {{"extract"}, "viv: Wrong number of arguments.\n" + extract},
        {{"extract", "a.viv", "-C"}, "viv: Option needs a value: -C\n" + extract},
        {{"extract", "a.viv", "--directory=x"}, "viv: Unknown option: --directory=x\n" + extract},
        {{"create", "a.viv"}, "viv: Wrong number of arguments.\n" + std::string(toolTexts::createUsage)},
        {{"create", "a.viv", "-C", "dir"}, "viv: Wrong number of arguments.\n" + std::string(toolTexts::createUsage)},
        {{"add", "a.viv", "x", "-C"}, "viv: Option needs a value: -C\n" + std::string(toolTexts::addUsage)},
        {{"remove", "a.viv", "-C", "dir", "x"}, "viv: Unknown option: -C\n" + std::string(toolTexts::removeUsage)},
        {{"add", "a.viv"}, "viv: Wrong number of arguments.\n" + std::string(toolTexts::addUsage)},
        {{"remove", "a.viv"}, "viv: Wrong number of arguments.\n" + std::string(toolTexts::removeUsage)},
        {{"rename", "a.viv", "old"}, "viv: Wrong number of arguments.\n" + rename},
        {{"rename", "a.viv", "old", "new", "more"}, "viv: Wrong number of arguments.\n" + rename},
    };
    // No usage error writes anything to standard output.
    for (const auto& c : cases) {
        VivResult result = Viv(c.arguments);
        EXPECT_EQ(result.status, 2) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "") << c.err;
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput)
{
    // Help wins wherever it stands: alone, after the archive, or after -C x and before the
    // archive. After a command name it prints that command's usage, and --version prints the name
    // with TAMSEL_VERSION.
    const struct {
        Strings arguments;
        std::string out;
    } cases[] = {
        {{"--help"}, std::string(toolTexts::usage)},
        {{"-h"}, std::string(toolTexts::usage)},
        {{"/?"}, std::string(toolTexts::usage)},
        {{"extract", "a.viv", "-h"}, std::string(toolTexts::extractUsage)},
        {{"create", "/?"}, std::string(toolTexts::createUsage)},
        {{"--version"}, "viv (Tamsel) " TAMSEL_VERSION "\n"},
        {{"list", "--help"}, std::string(toolTexts::listUsage)},
        {{"rename", "a.viv", "--help"}, std::string(toolTexts::renameUsage)},
        {{"extract", "-C", "x", "--help", "a.viv"}, std::string(toolTexts::extractUsage)},
    };
    for (const auto& c : cases) {
        VivResult result = Viv(c.arguments);
        EXPECT_EQ(result.status, 0) << c.out;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "") << c.out;
    }
    // After "--" it is a name like any other.
    TempFolder folder;
    // Members named like the help options, reachable only as names after "--".
    WriteBytes(folder.File("a.viv"), Archive({{"--help", "h"}, {"-h", "h2"}, {"/?", "q"}}));
    // folder.File("") is the folder itself as the target. After "--", "--help" and "-h" are member
    // names, so they are written there as files.
    VivResult result = Viv({"extract", folder.File("a.viv"), "-C", folder.File(""), "--", "--help", "-h"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadText(folder.File("--help")), "h");
    EXPECT_EQ(ReadText(folder.File("-h")), "h2");
    result = Viv({"remove", folder.File("a.viv"), "--", "/?"});
    EXPECT_EQ(result.status, 0);
    // Only "/?" is removed, and the other two keep their order.
    EXPECT_EQ(Loaded(folder.File("a.viv")), (std::vector<std::string>{"--help=h", "-h=h2"}));
}


// The program itself: its exit status, output bytes unchanged (no line-end translation) and
// the current folder as extract's default.
TEST(Program, RunsAsACommand)
{
    TempFolder folder;
    WriteBytes(folder.File("a.viv"), Archive({{"dir\\one.txt", "1\n"}, {"two", "22"}}));

    VivResult result = RunProgram(folder, "list a.viv");
    EXPECT_EQ(result.status, 0);
    // list prints the size, a tab and the name, with the name's backslash doubled.
    EXPECT_EQ(result.out, "2\tdir\\\\one.txt\n2\ttwo\n");
    EXPECT_EQ(result.err, "");

    result = RunProgram(folder, "extract a.viv");
    EXPECT_EQ(result.status, 0);
    // Without -C, extract writes into the current folder and turns the backslash into a subfolder.
    // Tree also lists a.viv, since it sits in the same folder.
    EXPECT_EQ(Tree(folder.path), (Strings{"a.viv=" + ReadText(folder.File("a.viv")), "dir/", "dir/one.txt=1\n", "two=22"}));

    result = RunProgram(folder, "check missing.viv");
    EXPECT_EQ(result.status, 1);
    // A missing archive is a runtime error with exit 1, named as typed.
    EXPECT_EQ(result.err, "viv: File couldn't be opened: missing.viv\n");

    // An empty command line is a usage error, with the general usage.
    result = RunProgram(folder, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "viv: No command given.\n" + std::string(toolTexts::usage));

    // The forms of help that Windows and POSIX users type.
    for (const char* help : {"/?", "-h"}) {
        // Quoted keeps the shell from treating "?" as a wildcard.
        result = RunProgram(folder, Quoted(help));
        EXPECT_EQ(result.status, 0) << help;
        EXPECT_EQ(result.out, std::string(toolTexts::usage)) << help;
        EXPECT_EQ(result.err, "") << help;
    }

    result = RunProgram(folder, "--version");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "viv (Tamsel) " TAMSEL_VERSION "\n");
}
