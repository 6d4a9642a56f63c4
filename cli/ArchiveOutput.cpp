/*
 * Turns the members of an archive being rewritten, and loose files, into PlannedMember entries,
 * then writes them out as a new archive. WriteArchive plans the layout from the names and sizes,
 * writes the header and directory through a SafeFileWriter, then streams each member's bytes in
 * the same order. A member with an empty filePath is read from the source archive, and any other
 * is reopened as a loose file. When a source is given, its version guards the final replace.
 */
#include "ArchiveOutput.h"

#include "CommandError.h"
#include "FileSystem.h"
#include "MemberFile.h"
#include "Platform.h"
#include "VivArchive.h"

std::vector<PlannedMember> MembersOf(const ArchiveInput& archive)
{
    std::vector<PlannedMember> members;
    members.reserve(archive.directory.records.size());
    // The record's offset is kept and filePath is left empty, which later tells WriteArchive to
    // copy these bytes out of the source archive.
    for (const DirectoryRecord& record : archive.directory.records)
        members.push_back(PlannedMember{record.name, record.size, record.offset, {}, {}, {}});
    return members;
}

PlannedMember PlanFile(const std::string& path)
{
    InputFile file;
    OpenMemberFile(path, file);
    // Offset 0 is never read: the nonempty path sends WriteArchive to CopyFromFile, which checks
    // the length again against this size.
    return PlannedMember{BaseNamePart(path), static_cast<std::uint32_t>(file.length), 0, path, {}, {}};
}

PlannedMember PlanFileIn(const std::shared_ptr<const NativeFolder>& tree, const NativeFolder& folder,
                         const std::string& name, std::string pathInTree, std::string shownPath)
{
    NativeFile file;
    std::uint64_t length = 0;
    if (!OpenForReadingIn(folder, name, file) || !GetFileLength(file, length))
        throw ErrorWithPath(errorTexts::fileCouldntBeOpened, shownPath);
    // The length is checked before it is narrowed to 32 bits in the next line.
    CheckMemberLength(length, shownPath);
    // shownPath fills filePath so that the member counts as a loose file; with tree set, it is
    // only shown, and the file is reopened by pathInTree.
    return PlannedMember{name, static_cast<std::uint32_t>(length), 0, std::move(shownPath), tree, std::move(pathInTree)};
}

namespace {
bool OpenLooseFile(const PlannedMember& member, NativeFile& file)
{
    // Files found in a walk are reopened below the walk's folder, because pathInTree may be too
    // long to open as a whole path.
    return member.tree ? OpenFileBelow(*member.tree, member.pathInTree, file) : OpenForReading(member.filePath, file);
}
}  // namespace

void WriteArchive(const std::string& target, const std::vector<PlannedMember>& members, ArchiveInput* source,
                  Console& console)
{
    std::vector<MemberLayout> layout;
    layout.reserve(members.size());
    // The total is 64 bits wide because many 32-bit sizes can sum past 2^32; it only drives the
    // progress count.
    std::uint64_t total = 0;
    for (const PlannedMember& member : members) {
        layout.push_back(MemberLayout{member.name, member.size});
        total += member.size;
    }
    // The layout is planned before anything is written, and members are copied in the order of
    // members, which is the order given to the layout.
    ArchiveLayout plan = PlanLayout(layout);

    SafeFileWriter writer(target);
    // This makes the commit refuse to replace a target that is no longer the file that was read.
    if (source)
        writer.unchangedSince = source->version;
    WriteHeaderAndDirectory(writer, layout, plan);
    {
        // The block closes the progress before Commit, so its line is gone before any failure of
        // the commit is reported.
        Progress progress(console, "writing", total);
        for (const PlannedMember& member : members) {
            // An empty filePath needs a non-null source: only MembersOf yields such members, and
            // create passes none of them.
            if (member.filePath.empty())
                CopyFromArchive(*source, member.archiveOffset, member.size, writer, progress);
            else
                CopyFromFile(member.filePath, member.size, [&](NativeFile& file) { return OpenLooseFile(member, file); },
                             writer, progress);
        }
    }
    // The source stays open, and held, until the replace is done.
    Commit(writer);
}
