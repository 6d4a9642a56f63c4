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

void Report(Console& console, std::string_view message, std::string_view subject)
{
    EraseProgressLine(console);
    std::string line = "viv: ";
    if (std::size_t lineFeed = message.find('\n'); lineFeed != std::string_view::npos) {
        line.append(message.substr(0, lineFeed));
        line += ' ';
        line += EscapeName(message.substr(lineFeed + 1));
    } else {
        if (!subject.empty()) {
            line += EscapeName(subject);
            line += ": ";
        }
        line.append(message);
    }
    line += '\n';
    if (console.errTerminal)
        line = EscapeForTerminal(line, console.errTerminal);
    std::fwrite(line.data(), 1, line.size(), console.err);
}

void ReportNoMemory(Console& console, std::string_view subject) noexcept
{
    EraseProgressLine(console);
    Put(console.err, "viv: ");
    if (!subject.empty()) {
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
    static constexpr std::string_view blanks = "                                                                ";
    Put(console.err, "\r");
    for (std::size_t left = console.progressWidth; left > 0;) {
        std::size_t count = left < blanks.size() ? left : blanks.size();
        Put(console.err, blanks.substr(0, count));
        left -= count;
    }
    Put(console.err, "\r");
    std::fflush(console.err);
    console.progressWidth = 0;
}
