/*
 * Runs one command line of the tool. RunViv answers help and version itself, looks the command up
 * in a fixed table, and lets Parse split the remaining arguments into operands, per-operand
 * folders and the -C folder, checking the operand count. Run then calls the command and turns a
 * CommandError or exhausted memory into a report under the archive's path with exit status 1. A
 * UsageError from any step prints its text and the matching usage on err and gives status 2.
 */
#include "CommandLine.h"

#include <new>
#include <string_view>

#include "CommandError.h"
#include "Commands.h"
#include "ToolTexts.h"

#ifndef TAMSEL_VERSION
// Used when the build defines no version.
#define TAMSEL_VERSION "unknown"
#endif

namespace {
struct CommandInfo {
    std::string_view name;
    std::string_view usage;
    // Both bounds include the archive operand.
    std::size_t leastOperands;
    std::size_t mostOperands;
    // Only commands with this set accept -C; for the rest it is an unknown option.
    bool takesFolder;
    int (*run)(const Invocation&, Console&);
};

// The largest size_t, so that no operand count exceeds it.
constexpr std::size_t any = static_cast<std::size_t>(-1);

// For example, rename takes exactly three operands (the archive, the member and the new name), and
// create takes the archive and at least one file.
constexpr CommandInfo commands[] = {
    {"list", toolTexts::listUsage, 1, 1, false, ListMembers},
    {"check", toolTexts::checkUsage, 1, 1, false, CheckArchive},
    {"extract", toolTexts::extractUsage, 1, any, true, ExtractMembers},
    {"create", toolTexts::createUsage, 2, any, true, CreateArchive},
    {"add", toolTexts::addUsage, 2, any, true, AddFiles},
    {"remove", toolTexts::removeUsage, 2, any, false, RemoveMembers},
    {"rename", toolTexts::renameUsage, 3, 3, false, RenameMember},
};

// A mistake in the command line: reported with the usage it breaks.
struct UsageError {
    std::string text;
};

void Print(std::FILE* stream, std::string_view text)
{
    // Writes the text as it stands; the texts carry their own line ends.
    std::fwrite(text.data(), 1, text.size(), stream);
}

// --help, and the forms Windows and POSIX users type out of habit.
bool IsHelp(std::string_view argument)
{
    return argument == "--help" || argument == "-h" || argument == "/?";
}

const CommandInfo* FindCommand(std::string_view name)
{
    // A linear search of the seven entries; the first exact match wins.
    for (const CommandInfo& command : commands)
        if (command.name == name)
            return &command;
    return nullptr;
}

// Options may stand anywhere among the operands; after "--" everything is an operand, so
// that a member named "-C" or "/?" can be given. Returns false for help.
bool Parse(const CommandInfo& command, const std::vector<std::string>& arguments, Invocation& invocation)
{
    bool optionsEnded = false;
    std::optional<std::string> folder;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && IsHelp(argument)) {
            return false;
        } else if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            // The folders stay parallel to the operands: for "create a.viv -C d x y" they are
            // none, d, d, since the archive never gets a folder.
            invocation.operandFolders.push_back(invocation.operands.empty() ? std::nullopt : folder);
            invocation.operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-C" && command.takesFolder) {
            // A -C at the end of the line has no value and is refused.
            if (++i == arguments.size())
                throw UsageError{TextWithPath(toolTexts::missingOptionValue, argument)};
            // The last -C sets the command's folder, while folder changes only the operands that
            // follow it.
            invocation.folder = arguments[i];
            folder = arguments[i];
        } else {
            throw UsageError{TextWithPath(toolTexts::unknownOption, argument)};
        }
    }
    std::size_t count = invocation.operands.size();
    // With "rename a.viv x", the count of 2 is below 3 and the usage error follows.
    if (count < command.leastOperands || count > command.mostOperands)
        throw UsageError{std::string(toolTexts::wrongArguments)};
    return true;
}

int Run(const CommandInfo& command, const Invocation& invocation, Console& console)
{
    // operands[0] always exists, because Parse requires at least one operand for every command.
    const std::string& archivePath = invocation.operands[0];
    // The report of a failure may itself run out of memory: that is caught as well.
    try {
        try {
            return command.run(invocation, console);
        } catch (const CommandError& error) {
            // An error without text prints nothing here and still gives failure.
            if (error.text)
                Report(console, *error.text, archivePath);
        }
    } catch (const std::bad_alloc&) {
        ReportNoMemory(console, archivePath);
    }
    return exitFailure;
}
}  // namespace

int RunViv(const std::vector<std::string>& arguments, Console& console)
{
    // Kept outside the try so that the handler can print the usage of the command that was found.
    const CommandInfo* command = nullptr;
    try {
        if (arguments.empty())
            throw UsageError{std::string(toolTexts::noCommand)};
        // Help and version are recognised only as the first argument; help after a command goes
        // through Parse.
        if (IsHelp(arguments[0])) {
            Print(console.out, toolTexts::usage);
            return exitSuccess;
        }
        if (arguments[0] == "--version") {
            Print(console.out, "viv (Tamsel) " TAMSEL_VERSION "\n");
            return exitSuccess;
        }
        command = FindCommand(arguments[0]);
        if (!command)
            throw UsageError{TextWithPath(toolTexts::unknownCommand, arguments[0])};
        Invocation invocation;
        if (!Parse(*command, arguments, invocation)) {
            Print(console.out, command->usage);
            return exitSuccess;
        }
        return Run(*command, invocation, console);
    } catch (const UsageError& error) {
        Report(console, error.text);
        // Before the command is known, the general usage is printed.
        Print(console.err, command ? command->usage : toolTexts::usage);
        return exitUsage;
    }
}
