#include <gtest/gtest.h>

#include <cstdio>

#include "FailingAllocator.h"
#include "Fixtures.h"
#include "Progress.h"

// The moments are given, not waited for: quiet for the first second, then redrawn in place
// at most five times a second, erased before a message and at the end.
TEST(Progress, ShowsALineOnlyForLongWork)
{
    TempFolder folder;
    std::string path = folder.File("err.txt");
    Console console;
    console.err = std::fopen(path.c_str(), "wb");
    ASSERT_NE(console.err, nullptr);
    {
        Progress progress(console, "extracting", 1000);
        using std::chrono::milliseconds;
        AdvanceAt(progress, 100, progress.start + milliseconds(900));
        AdvanceAt(progress, 320, progress.start + milliseconds(1000));
        AdvanceAt(progress, 100, progress.start + milliseconds(1100));
        AdvanceAt(progress, 100, progress.start + milliseconds(1200));
        Report(console, "a message");
        AdvanceAt(progress, 80, progress.start + milliseconds(1300));
        AdvanceAt(progress, 300, progress.start + milliseconds(5000));
    }
    std::fclose(console.err);
    Bytes written = ReadBytes(path);
    const std::string blank19 = "\r" + std::string(19, ' ') + "\r";
    EXPECT_EQ(std::string(written.begin(), written.end()), "\rviv: extracting 42%\rviv: extracting 62%" + blank19 +
                                                               "viv: a message\n\rviv: extracting 100%\r" +
                                                               std::string(20, ' ') + "\r");
}

TEST(Progress, CountsEmptyWorkAsDone)
{
    Console console;
    Progress progress(console, "writing", 0);
    EXPECT_EQ(ProgressLine(progress), "viv: writing 100%");
}

namespace {
// A console whose messages go to the file at path, escaped as for a UTF-8 terminal.
Console ConsoleOnTerminal(const std::string& path)
{
    Console console;
    console.err = std::fopen(path.c_str(), "wb");
#ifdef _WIN32
    console.errTerminal = TerminalReaderFor("65001");
#else
    console.errTerminal = TerminalReaderFor("C.UTF-8");
#endif
    return console;
}
}  // namespace

// The report that memory ran out is worded as Report words it, progress line erased first and
// controls escaped for the terminal, though it is written without allocating (a line longer
// than its buffer, a progress line wider than its blanks).
TEST(Progress, MemoryReportErasesTheLineAndEscapesAsReportDoes)
{
    TempFolder folder;
    std::string path = folder.File("err.txt");
    Console console = ConsoleOnTerminal(path);
    ASSERT_NE(console.err, nullptr);
    const std::string subject = std::string(300, 'a') + "\xc2\x9b.viv";
    console.progressWidth = 100;
    ReportNoMemory(console, subject);
    ReportNoMemory(console);
    Report(console, "Memory couldn't be allocated.", subject);
    std::fclose(console.err);
    Bytes written = ReadBytes(path);
    const std::string line = "viv: " + std::string(300, 'a') + "\\xc2\\x9b.viv: Memory couldn't be allocated.\n";
    EXPECT_EQ(std::string(written.begin(), written.end()), "\r" + std::string(100, ' ') + "\r" + line +
                                                               "viv: Memory couldn't be allocated.\n" + line);
    EXPECT_EQ(console.progressWidth, 0u);
}

// The same report makes no allocation at all, on its way through every part (a progress line
// to erase, a subject to escape for the name and for the terminal, one too long for its
// buffer): every allocation is counted, on Windows the C library's too. The comparison of
// texts above would pass for a report that allocated.
TEST(Progress, MemoryReportAllocatesNothing)
{
    TempFolder folder;
    std::string path = folder.File("err.txt");
    Console console = ConsoleOnTerminal(path);
    ASSERT_NE(console.err, nullptr);
    ASSERT_EQ(std::setvbuf(console.err, nullptr, _IONBF, 0), 0);  // as stderr: no buffer to allocate
    const std::string longSubject = "e\nviv" + std::string(20000, 'a');
    const std::string subject = "e\nviv: \x1b[2J\xc2\x9b.viv";
    console.progressWidth = 100;
    FailAllocation(0);  // counts from here on
#ifdef _WIN32
    FailAtMalloc(true);
#endif
    ReportNoMemory(console, subject);
    ReportNoMemory(console, longSubject);
    ReportNoMemory(console);
#ifdef _WIN32
    FailAtMalloc(false);
#endif
    const int allocations = AllocationsCounted();
    std::fclose(console.err);
    EXPECT_EQ(allocations, 0);
    const Bytes written = ReadBytes(path);
    const std::string text(written.begin(), written.end());
    const std::string memory = ": Memory couldn't be allocated.\n";
    const std::string first = "\r" + std::string(100, ' ') + "\rviv: e\\x0aviv: \\x1b[2J\\xc2\\x9b.viv" + memory;
    EXPECT_EQ(text.substr(0, first.size()), first);
    // Cut where "..." still fits in the writer's 16 KiB, after the 8 bytes of "e\\x0aviv".
    const std::string second = "viv: e\\x0aviv" + std::string(16384 - 3 - 8, 'a') + "..." + memory;
    EXPECT_EQ(text.substr(first.size(), second.size()), second);
    EXPECT_EQ(text.substr(first.size() + second.size()), "viv: Memory couldn't be allocated.\n");
}
