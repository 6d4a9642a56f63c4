// create: a new archive of loose files, streamed into it one after another.

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "ArchiveOutput.h"
#include "CommandError.h"
#include "Commands.h"
#include "Platform.h"
#include "ToolTexts.h"

namespace {
// The members the paths stand for, and whether anything in their folders was left out.
struct Gathering {
    Console& console;
    std::vector<PlannedMember> members;
    bool leftOut = false;
};

// Every file of the tree under folder, named by its path below the folder given (prefix) with
// '/' between the parts, whatever the system: each folder's entries in byte order of their
// names, a sub-folder's files in the place of its name. A listing that fails or an entry that
// cannot be examined ends the command: an archive without them would look complete.
void AddTree(Gathering& gathering, const std::string& folder, bool throughLink, const std::string& prefix)
{
    std::vector<FolderEntry> entries;
    switch (ListFolder(folder, throughLink, entries)) {
    case FolderListing::listed:
        break;
    case FolderListing::notOpened:
        throw ErrorWithPath(toolTexts::folderCouldntBeOpened, folder);
    case FolderListing::notRead:
        throw ErrorWithPath(toolTexts::folderCouldntBeRead, folder);
    }
    // std::string compares bytes as unsigned char.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : entries) {
        std::string path = JoinPath(folder, entry.name);
        switch (entry.kind) {
        case EntryKind::file:
            gathering.members.push_back(PlanFile(path));
            gathering.members.back().name = prefix + entry.name;
            break;
        case EntryKind::folder:
            AddTree(gathering, path, false, prefix + entry.name + '/');
            break;
        case EntryKind::leftOut:
            Report(gathering.console, TextWithPath(toolTexts::leftOut, path));
            gathering.leftOut = true;
            break;
        case EntryKind::unexamined:
            throw ErrorWithPath(errorTexts::fileCouldntBeOpened, path);
        }
    }
}
}  // namespace

int CreateArchive(const Invocation& invocation, Console& console)
{
    Gathering gathering{console, {}, false};
    for (std::size_t i = 1; i < invocation.operands.size(); ++i) {
        const std::string& path = invocation.operands[i];
        if (IsFolder(path))
            AddTree(gathering, path, true, "");
        else
            gathering.members.push_back(PlanFile(path));
    }
    // Hashed for folders of many files; equal as NamesEqual has it, byte for byte.
    std::unordered_set<std::string_view> names;
    for (const PlannedMember& member : gathering.members) {
        if (!names.insert(member.name).second) {
            Report(console, errorTexts::fileNameAlreadyExists, member.filePath);
            return exitFailure;
        }
    }
    WriteArchive(invocation.operands[0], gathering.members, nullptr, console);
    return gathering.leftOut ? exitFailure : exitSuccess;
}
