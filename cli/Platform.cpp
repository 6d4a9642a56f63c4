#include "Platform.h"

#include "FileSystem.h"

TerminalCharacter LoneByte(std::string_view text, std::size_t at)
{
    auto byte = static_cast<unsigned char>(text[at]);
    return TerminalCharacter{1, byte >= 0x80 && byte <= 0x9F};
}

FolderMaking MakeFolders(const std::string& path)
{
    // Without its trailing separators, but a root ("/", "C:\\") stays whole.
    std::string folder = path;
    while (folder.size() > 1 && EndsInSeparator(folder) && folder[folder.size() - 2] != ':')
        folder.pop_back();
    switch (MakeFolder(folder)) {
    case FolderStep::made:
        return FolderMaking::made;
    case FolderStep::existed:
        return FolderMaking::existed;
    case FolderStep::failed:
        return FolderMaking::failed;
    case FolderStep::parentMissing:
        break;
    }
    // Each step up is shorter: the walk ends at the first folder that exists, or at the top.
    std::string parent = FolderPart(folder);
    if (parent.empty() || parent.size() >= folder.size() || MakeFolders(parent) == FolderMaking::failed)
        return FolderMaking::failed;
    FolderStep again = MakeFolder(folder);
    return again == FolderStep::made ? FolderMaking::made
           : again == FolderStep::existed ? FolderMaking::existed
                                          : FolderMaking::failed;
}
