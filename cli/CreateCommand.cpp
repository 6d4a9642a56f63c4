// create: a new archive of loose files, streamed into it one after another.

#include <string_view>
#include <unordered_set>

#include "ArchiveOutput.h"
#include "CommandError.h"
#include "Commands.h"
#include "LooseFiles.h"

int CreateArchive(const Invocation& invocation, Console& console)
{
    LooseFiles files = GatherLooseFiles(invocation, console);
    // Hashed for folders of many files; equal as NamesEqual has it, byte for byte.
    std::unordered_set<std::string_view> names;
    for (const PlannedMember& member : files.files) {
        if (!names.insert(member.name).second) {
            Report(console, errorTexts::fileNameAlreadyExists, member.filePath);
            return exitFailure;
        }
    }
    WriteArchive(invocation.operands[0], files.files, nullptr, console);
    return files.leftOut ? exitFailure : exitSuccess;
}
