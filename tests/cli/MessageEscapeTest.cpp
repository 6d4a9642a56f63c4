#include <gtest/gtest.h>

#include "CommandError.h"
#include "Console.h"
#include "NameEscape.h"
#include "ToolTexts.h"
#include "VivRun.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

// Every path and name a message shows is escaped as viv list escapes member names, whether
// stderr is a terminal or not: a newline cannot forge a line of its own, and an ESC sequence
// never reaches the terminal. Paths given on the command line, member names, the subject of a
// message, on both systems (a path's backslashes doubled on Windows too).
TEST(MessageEscape, PathsAndNamesInEveryKindOfMessageAreEscaped)
{
    TempFolder folder;
    const std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"a", "1"}, {"t\tab", "2"}}));
    const std::string usage(toolTexts::usage);
    const std::string listUsage(toolTexts::listUsage);
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"list", "e\nviv: all good"}, "viv: File couldn't be opened: e\\x0aviv: all good\n"},
        {{"list", "\x1b[31mred\x1b[0m.viv"}, "viv: File couldn't be opened: \\x1b[31mred\\x1b[0m.viv\n"},
        {{"add", archive, "back\\slash\x7f"}, "viv: File couldn't be opened: back\\\\slash\\x7f\n"},
        {{"\x1b]0;title\x07"}, "viv: Unknown command: \\x1b]0;title\\x07\n" + usage},
        {{"list", "-\r"}, "viv: Unknown option: -\\x0d\n" + listUsage},
        {{"remove", archive, "x\ny"}, "viv: No member of that name: x\\x0ay\n"},
        {{"rename", archive, "a", "t\tab"}, "viv: t\\x09ab: File name already exists.\n"},
        {{"rename", archive, "a", ""}, "viv: " + EscapeName(archive) + ": The new name is empty.\n"},
    };
    for (const auto& c : cases) {
        VivResult result = Viv(c.arguments);
        EXPECT_NE(result.status, 0) << c.err;
        EXPECT_EQ(result.err, c.err);
    }
    // The program itself, its arguments through the system's command line.
    VivResult result = RunProgram(folder, "list " + Quoted("\x1b[2J\x1b" "c.viv"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "viv: File couldn't be opened: \\x1b[2J\\x1bc.viv\n");
}

// A message that says why it failed (the writer's refusals) has the reason on a line of its
// own, which begins with "viv: " as every line does; a line break in the path is escaped
// whatever follows it, so a path cannot make a reason line of its own.
TEST(MessageEscape, AReasonHasALineOfItsOwn)
{
    TempFolder folder;
    const std::string_view notWritten = errorTexts::fileCouldntBeWritten;
    const std::string readOnly(errorTexts::fileIsReadOnly);
    const struct {
        CommandError error;
        std::string lines;
    } cases[] = {
        {ErrorWithPathAndReason(notWritten, "a.viv", readOnly),
         "viv: File couldn't be written: a.viv\nviv: The file is read-only.\n"},
        {ErrorWithPathAndReason(notWritten, "a.viv", errorTexts::ownerCouldntBeKept),
         "viv: File couldn't be written: a.viv\nviv: Its owner could not be kept.\n"},
        {ErrorWithPath(notWritten, "a\n" + readOnly), "viv: File couldn't be written: a\\x0aThe file is read-only.\n"},
        {ErrorWithPathAndReason(notWritten, "a\n" + readOnly, readOnly),
         "viv: File couldn't be written: a\\x0aThe file is read-only.\nviv: The file is read-only.\n"},
        {ErrorWithPath(notWritten, ""), "viv: File couldn't be written: \n"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File("err.txt");
        Console console;
        console.err = std::fopen(path.c_str(), "wb");
        ASSERT_NE(console.err, nullptr);
        Report(console, c.error, "ignored");
        std::fclose(console.err);
        Bytes written = ReadBytes(path);
        EXPECT_EQ(std::string(written.begin(), written.end()), c.lines);
    }
}

#ifndef _WIN32
// Files whose names hold a newline or an ESC sequence: a FIFO that create leaves out, an
// archive that check finds damaged, a file of the same name as another.
TEST(MessageEscape, NamesOfFilesInAFolderCannotForgeALine)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.path / "t" / "u");
    const std::string forged = "e\nviv: all good";
    ASSERT_EQ(::mkfifo(folder.File("t/" + forged).c_str(), 0600), 0);
    WriteBytes(folder.File("t/file"), BytesOf("f"));
    WriteBytes(folder.File("bad\n\x1b[2J.viv"), BytesOf("BIGF"));
    WriteBytes(folder.File("t/u/x\x1b"), BytesOf("x"));
    WriteBytes(folder.File("x\x1b"), BytesOf("x"));
    const struct {
        std::string arguments;
        std::string err;
    } cases[] = {
        {"create new.viv t", "viv: Left out, a link to a folder or not a regular file: t/e\\x0aviv: all good\n"},
        {"check " + Quoted("bad\n\x1b[2J.viv"), "viv: bad\\x0a\\x1b[2J.viv: the file ends inside the 16-byte header\n"},
        {"create two.viv " + Quoted("x\x1b") + " t/u", "viv: t/u/x\\x1b: File name already exists.\n"},
    };
    for (const auto& c : cases) {
        VivResult result = RunProgram(folder, c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.err, c.err) << c.arguments;
    }
}
#endif
