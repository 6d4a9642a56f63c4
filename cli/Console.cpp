/*
 * Writes the tool's messages on err as lines beginning "viv: ". Each report first blanks out any
 * progress line, whose width is held in Console and reset once it has been erased. Report builds
 * the line in memory, escaping the path or subject and, on a terminal, the whole line.
 * ReportNoMemory and EraseProgressLine write piece by piece without building strings, so they can
 * run after memory has run out.
 */
#include "Console.h"

#include <string>

#include "ErrorTexts.h"
#include "NameEscape.h"

namespace {
void Put(std::FILE* stream, std::string_view text) noexcept
{
    std::fwrite(text.data(), 1, text.size(), stream);
}
}  // namespace

namespace {
// reasonSize counts the bytes at the end of message that form the reason, which are separated from
// the path by one byte.
void ReportLines(Console& console, std::string_view message, std::string_view subject, std::size_t reasonSize)
{
    EraseProgressLine(console);
    std::string line = "viv: ";
    if (std::size_t lineFeed = message.find('\n'); lineFeed != std::string_view::npos) {
        // Text, path and perhaps the reason on a line of its own: "viv: " begins every line.
        std::string_view path = message.substr(lineFeed + 1);
        // For "Denied:\n/a/b\nNo access" with reasonSize 9, path is "/a/b\nNo access" (14 bytes),
        // reason is "No access", and removing 10 bytes leaves "/a/b"; a reasonSize of 14 or more
        // is ignored and the whole rest is the path.
        if (reasonSize >= path.size())
            reasonSize = 0;
        std::string_view reason = path.substr(path.size() - reasonSize);
        path.remove_suffix(reasonSize == 0 ? 0 : reasonSize + 1);
        line.append(message.substr(0, lineFeed));
        line += ' ';
        line += EscapeName(path);
        if (!reason.empty()) {
            line += "\nviv: ";
            line.append(reason);
        }
    } else {
        if (!subject.empty()) {
            line += EscapeName(subject);
            line += ": ";
        }
        line.append(message);
    }
    line += '\n';
    // Escaping happens after the line is assembled, so the fixed text and the reason are covered
    // as well.
    if (console.errTerminal)
        line = EscapeForTerminal(line, console.errTerminal);
    std::fwrite(line.data(), 1, line.size(), console.err);
}
}  // namespace

void Report(Console& console, std::string_view message, std::string_view subject)
{
    ReportLines(console, message, subject, 0);
}

void Report(Console& console, const CommandError& error, std::string_view subject)
{
    // A missing text reports an empty message, and its reasonSize is then ignored.
    ReportLines(console, error.text.value_or(""), subject, error.text ? error.reasonSize : 0);
}

void ReportNoMemory(Console& console, std::string_view subject) noexcept
{
    EraseProgressLine(console);
    Put(console.err, "viv: ");
    if (!subject.empty()) {
        // Writes the escaped subject straight to the stream instead of building an escaped copy.
        WriteNameForTerminal(console.err, subject, console.errTerminal);
        Put(console.err, ": ");
    }
    Put(console.err, errorTexts::memoryCouldntBeAllocated);
    Put(console.err, "\n");
}

// Without a string of blanks: it also runs before the report that memory ran out, and in the
// progress line's destructor.
void EraseProgressLine(Console& console) noexcept
{
    if (console.progressWidth == 0)
        return;
    // 64 blanks, written as many times as needed, so that any width is covered without allocating.
    static constexpr std::string_view blanks = "                                                                ";
    Put(console.err, "\r");
    for (std::size_t left = console.progressWidth; left > 0;) {
        std::size_t count = left < blanks.size() ? left : blanks.size();
        Put(console.err, blanks.substr(0, count));
        left -= count;
    }
    Put(console.err, "\r");
    std::fflush(console.err);
    // Resetting the width makes a second call do nothing.
    console.progressWidth = 0;
}
