/*
 * Sets both output streams to binary mode, hands PrepareExceptionState its out-of-memory reporter,
 * fills the console's terminal settings and runs the command line, turning a std::bad_alloc into a
 * report and exitFailure.
 */
#include <cstdio>
#include <new>

#include "CommandLine.h"
#include "ExceptionState.h"
#include "Platform.h"

namespace {
void ReportNoMemoryAtStart() noexcept
{
    Console console;
    ReportNoMemory(console);
}
}  // namespace

int main(int argc, char** argv)
{
    UseBinaryMode(stdout);
    UseBinaryMode(stderr);
    PrepareExceptionState(ReportNoMemoryAtStart);
    Console console;
    try {
        // Progress shows only when stderr is a terminal; a stream going to a file or pipe gets an
        // empty reader, so its text is written unescaped.
        console.showProgress = IsTerminal(stderr);
        console.outTerminal = TerminalReaderOf(stdout);
        console.errTerminal = TerminalReaderOf(stderr);
        return RunViv(std::vector<std::string>(argv + 1, argv + argc), console);
    } catch (const std::bad_alloc&) {
        ReportNoMemory(console);
        return exitFailure;
    }
}
