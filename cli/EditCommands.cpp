// add, remove and rename: the archive's directory edited as the editor edits its table, then
// the whole archive written anew with the member data copied from the old file.

#include <algorithm>

#include "ArchiveOutput.h"
#include "CommandError.h"
#include "Commands.h"
#include "FilePlaces.h"
#include "LooseFiles.h"
#include "NameEscape.h"
#include "Names.h"
#include "ToolTexts.h"

namespace {
// The first member of that name, as the editor's searches find it.
std::vector<PlannedMember>::iterator FindMember(std::vector<PlannedMember>& members, std::string_view name)
{
    return std::find_if(members.begin(), members.end(),
                        [&](const PlannedMember& member) { return NamesEqual(member.name, name); });
}

// The name a NAME given by the user selects: as it is, or as viv list prints it.
std::string SelectedMember(std::vector<PlannedMember>& members, std::string_view typed)
{
    return SelectedName(typed, [&](std::string_view name) { return FindMember(members, name) != members.end(); });
}
}  // namespace

int AddFiles(const Invocation& invocation, Console& console)
{
    ArchiveInput archive;
    OpenArchiveToRewrite(invocation.operands[0], archive);
    std::vector<PlannedMember> members = MembersOf(archive);
    LooseFiles files = GatherLooseFiles(invocation, console);
    PutFilesInPlace(members, std::move(files.files));
    WriteArchive(archive.path, members, &archive, console);
    return files.leftOut ? exitFailure : exitSuccess;
}

int RemoveMembers(const Invocation& invocation, Console& console)
{
    ArchiveInput archive;
    OpenArchiveToRewrite(invocation.operands[0], archive);
    std::vector<PlannedMember> members = MembersOf(archive);
    std::vector<std::string> names;
    int status = exitSuccess;
    for (std::size_t i = 1; i < invocation.operands.size(); ++i) {
        names.push_back(SelectedMember(members, invocation.operands[i]));
        if (FindMember(members, names.back()) == members.end()) {
            Report(console, TextWithPath(toolTexts::noSuchMember, invocation.operands[i]));
            status = exitFailure;
        }
    }
    if (status != exitSuccess)
        return status;
    std::erase_if(members, [&](const PlannedMember& member) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return NamesEqual(member.name, name); });
    });
    WriteArchive(archive.path, members, &archive, console);
    return exitSuccess;
}

int RenameMember(const Invocation& invocation, Console& console)
{
    const std::string& newName = invocation.operands[2];
    ArchiveInput archive;
    OpenArchiveToRewrite(invocation.operands[0], archive);
    std::vector<PlannedMember> members = MembersOf(archive);
    auto renamed = FindMember(members, SelectedMember(members, invocation.operands[1]));
    if (renamed == members.end()) {
        Report(console, TextWithPath(toolTexts::noSuchMember, invocation.operands[1]));
        return exitFailure;
    }
    if (newName.empty()) {
        Report(console, toolTexts::newNameEmpty, archive.path);
        return exitFailure;
    }
    // Keeping a name unchanged is no duplicate: the member itself is passed over.
    for (auto other = members.begin(); other != members.end(); ++other) {
        if (other != renamed && NamesEqual(other->name, newName)) {
            Report(console, errorTexts::fileNameAlreadyExists, newName);
            return exitFailure;
        }
    }
    renamed->name = newName;
    WriteArchive(archive.path, members, &archive, console);
    return exitSuccess;
}
