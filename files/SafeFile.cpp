#include "SafeFile.h"

#include <cstring>

#include "CommandError.h"
#include "TemporaryName.h"

namespace {
constexpr std::size_t pendingCapacity = 1024 * 1024;
// A piece this large is worth a write call of its own (a few microseconds under wine, about
// what copying 64 KiB costs): it goes to the file without being copied.
constexpr std::size_t directWriteSize = 64 * 1024;

[[noreturn]] void Fail(SafeFileWriter& writer)
{
    throw ErrorWithPath(errorTexts::fileCouldntBeWritten, writer.targetPath);
}

[[noreturn]] void Refuse(SafeFileWriter& writer, std::string_view reason)
{
    throw ErrorWithPathAndReason(errorTexts::fileCouldntBeWritten, writer.targetPath, reason);
}

// Before anything is made: a rename would replace whatever stands there, and give the new file
// to the caller, so only a regular file that the caller may write itself is replaced.
void CheckTargetOf(SafeFileWriter& writer)
{
    switch (CheckTarget(*writer.folder, writer.targetName)) {
    case TargetState::absent:
    case TargetState::writable:
        return;
    case TargetState::readOnly:
        Refuse(writer, errorTexts::fileIsReadOnly);
    case TargetState::notFile:
    case TargetState::failed:
        break;
    }
    Fail(writer);
}

void WritePending(SafeFileWriter& writer)
{
    if (!writer.pending.empty() && !WriteNative(writer.file, writer.pending.data(), writer.pending.size()))
        Fail(writer);
    writer.pending.clear();
}

// The buffer first: a writer whose constructor fails leaves no file behind.
void StartTemporaryFile(SafeFileWriter& writer)
{
    writer.pending.reserve(pendingCapacity);
    if (!CreateTemporaryFile(*writer.folder, writer.file, writer.temporaryName))
        Fail(writer);
}
}  // namespace

SafeFileWriter::SafeFileWriter(const std::string& target) : targetPath(target)
{
    if (!OpenFolderOfTarget(target, ownFolder, targetName))
        Fail(*this);
    CheckTargetOf(*this);
    RemoveDebrisIn(ownFolder);
    StartTemporaryFile(*this);
}

SafeFileWriter::SafeFileWriter(const NativeFolder& inFolder, std::string name, std::string shownPath)
    : targetPath(std::move(shownPath)), folder(&inFolder), targetName(std::move(name)), keepAttributes(false)
{
    StartTemporaryFile(*this);
}

SafeFileWriter::~SafeFileWriter()
{
    if (!committed)
        DiscardTemporaryFile(*folder, file, temporaryName);
}

// Small pieces (directory records, small members) are gathered into large writes.
void Write(SafeFileWriter& writer, const void* bytes, std::size_t count)
{
    if (count >= directWriteSize) {
        WritePending(writer);
        if (!WriteNative(writer.file, bytes, count))
            Fail(writer);
        return;
    }
    if (writer.pending.size() + count > pendingCapacity)
        WritePending(writer);
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    writer.pending.insert(writer.pending.end(), first, first + count);
}

void Commit(SafeFileWriter& writer)
{
    WritePending(writer);
    if (writer.flushToDisk && !FlushToDisk(writer.file))
        Fail(writer);
    std::string oldCopy;
    CommitOutcome outcome =
        CommitTemporaryFile(*writer.folder, writer.file, writer.temporaryName, writer.targetName, writer.keepAttributes,
                            writer.flushToDisk, writer.unchangedSince ? &*writer.unchangedSince : nullptr, oldCopy);
    if (outcome == CommitOutcome::failed)
        Fail(writer);
    if (outcome == CommitOutcome::ownerNotKept)
        Refuse(writer, errorTexts::ownerCouldntBeKept);
    if (outcome == CommitOutcome::changed)
        throw ErrorWithPath(errorTexts::fileChanged, writer.targetPath);
    if (outcome == CommitOutcome::oldCopyLeft)
        throw ErrorWithPath(errorTexts::fileNotWrittenOldCopyLeft, oldCopy);
    // From here the new file stands under the target's name: it is no longer the writer's to remove.
    writer.committed = true;
    if (outcome == CommitOutcome::writtenNotClosed)
        throw ErrorWithPath(errorTexts::fileWrittenNotClosed, writer.targetPath);
    if (outcome == CommitOutcome::writtenNotFlushed)
        throw ErrorWithPath(errorTexts::fileWrittenNotFlushed, writer.targetPath);
    if (outcome == CommitOutcome::writtenOldCopyLeft)
        throw ErrorWithPath(errorTexts::fileWrittenOldCopyLeft, oldCopy);
}

void WriteFileSafely(const std::string& path, const void* bytes, std::size_t count)
{
    SafeFileWriter writer(path);
    Write(writer, bytes, count);
    Commit(writer);
}
