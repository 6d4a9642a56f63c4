#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveInput.h"
#include "Console.h"

// A member of an archive about to be written, and where its bytes are now: in the archive
// being rewritten, or in a loose file.
struct PlannedMember {
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t archiveOffset = 0;  // when filePath is empty
    std::string filePath;             // opened by this path when tree is null; else only shown
    // A file found in a walk: the folder the walk began in, and the file's path below it with
    // '/' between the parts, which may be longer than the system lets a path be.
    std::shared_ptr<const NativeFolder> tree;
    std::string pathInTree;
};

// The archive's members as they stand, ready to be edited and written again.
std::vector<PlannedMember> MembersOf(const ArchiveInput& archive);

// A loose file as a member named after its base name. Raises "File couldn't be opened" and
// "File is too large" for files the format cannot take.
PlannedMember PlanFile(const std::string& path);
// The same for the file name in folder, found in a walk of tree (see PlannedMember).
PlannedMember PlanFileIn(const std::shared_ptr<const NativeFolder>& tree, const NativeFolder& folder,
                         const std::string& name, std::string pathInTree, std::string shownPath);

// Writes members as the archive at target, all or nothing, through the core's layout and the
// safe writer: the tool writes exactly what SaveArchive would. Data comes from source or the
// loose files. A source opened to be rewritten is the target: it is replaced only while it is
// still the file that was read, else the write is refused ("File changed while it was read:").
void WriteArchive(const std::string& target, const std::vector<PlannedMember>& members, ArchiveInput* source,
                  Console& console);
