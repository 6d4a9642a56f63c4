#include "LooseFiles.h"

#include <algorithm>
#include <memory>

#include "CommandError.h"
#include "Platform.h"
#include "ToolTexts.h"

namespace {
struct Gathering {
    Console& console;
    WrittenArchive archive;
    LooseFiles result;
};

// Every file of the tree under folder, named by namePrefix and its path below folder: each
// folder's entries in byte order of their names, a sub-folder's files in the place of its name.
// Each folder is opened from the one above it, so the walk goes deeper than a path may be long;
// shownFolder only names it in messages.
void AddTree(Gathering& gathering, const std::shared_ptr<const NativeFolder>& tree, const NativeFolder& folder,
             const std::string& shownFolder, const std::string& pathInTree, const std::string& namePrefix)
{
    std::vector<FolderEntry> entries;
    switch (ListFolder(folder, gathering.archive, entries)) {
    case FolderListing::listed:
        break;
    case FolderListing::notOpened:
        throw ErrorWithPath(toolTexts::folderCouldntBeOpened, shownFolder);
    case FolderListing::notRead:
        throw ErrorWithPath(toolTexts::folderCouldntBeRead, shownFolder);
    }
    // std::string compares bytes as unsigned char.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    for (const FolderEntry& entry : entries) {
        std::string shown = JoinPath(shownFolder, entry.name);
        switch (entry.kind) {
        case EntryKind::file:
            gathering.result.files.push_back(PlanFileIn(tree, folder, entry.name, pathInTree + entry.name, shown));
            gathering.result.files.back().name = namePrefix + entry.name;
            break;
        case EntryKind::folder: {
            NativeFolder child;
            if (!OpenFolderInWalk(folder, entry.name, child))
                throw ErrorWithPath(toolTexts::folderCouldntBeOpened, shown);
            AddTree(gathering, tree, child, shown, pathInTree + entry.name + '/', namePrefix + entry.name + '/');
            break;
        }
        case EntryKind::leftOut:
            Report(gathering.console, TextWithPath(toolTexts::leftOut, shown));
            gathering.result.leftOut = true;
            break;
        case EntryKind::archive:
            // As tar has it: no failure, the archive is only not packed into itself.
            Report(gathering.console, TextWithPath(toolTexts::archiveLeftOut, shown));
            break;
        case EntryKind::unexamined:
            throw ErrorWithPath(errorTexts::fileCouldntBeOpened, shown);
        }
    }
}

// The name of a PATH given after -C: its parts inside that folder.
std::string NameInside(const std::string& path)
{
    std::vector<std::string_view> parts;
    if (!PartsInsideFolder(path, parts))
        throw ErrorWithPath(toolTexts::outsideFolder, path);
    return JoinedWithSlashes(parts);
}
}  // namespace

std::string JoinedWithSlashes(const std::vector<std::string_view>& parts)
{
    std::string path;
    for (std::string_view part : parts) {
        if (!path.empty())
            path += '/';
        path.append(part);
    }
    return path;
}

LooseFiles GatherLooseFiles(const Invocation& invocation, Console& console)
{
    Gathering gathering{console, LookUpArchive(invocation.operands[0]), {}};
    for (std::size_t i = 1; i < invocation.operands.size(); ++i) {
        const std::optional<std::string>& inside = invocation.operandFolders[i];
        const std::string& operand = invocation.operands[i];
        std::string path = inside ? JoinPath(*inside, operand) : operand;
        std::string name = inside ? NameInside(operand) : std::string();
        auto tree = std::make_shared<NativeFolder>();
        if (OpenFolder(path, *tree)) {
            AddTree(gathering, tree, *tree, path, "", name.empty() ? name : name + '/');
        } else {
            gathering.result.files.push_back(PlanFile(path));
            if (inside)
                gathering.result.files.back().name = name;
        }
    }
    return std::move(gathering.result);
}
