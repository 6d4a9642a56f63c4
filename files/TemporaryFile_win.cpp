// The safe writer's files on Windows: made with the writer's mark and held without sharing,
// written, and put in the target's place, by ReplaceFileA where a file stands there.

#include <cstring>
#include <new>
#include <utility>

#include "FileSystemDetail.h"
#include "FileSystemWin.h"
#include "ReparsePoints.h"
#include "TemporaryName.h"

namespace {
constexpr int nameAttempts = 100;

// What a rewritten file takes over from the one it replaces, as ReplaceFileA does on Windows
// (wine's does not). Every written file is marked for backup (FILE_ATTRIBUTE_ARCHIVE), as any
// changed file is, whatever the old one had.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Calls use with the path of name in folder, made without memory where it fits, as it nearly
// always does: the writer's destructor runs this, where a throw would end the program. Without
// memory for a longer path, use gets none.
template <typename Use>
void WithPathOf(const NativeFolder& folder, const std::string& name, Use use) noexcept
{
    char path[1024];
    if (folder.path.size() + name.size() < sizeof path) {
        std::memcpy(path, folder.path.data(), folder.path.size());
        std::memcpy(path + folder.path.size(), name.c_str(), name.size() + 1);
        use(path);
        return;
    }
    std::string joined;
    try {
        joined = folder.path + name;
    } catch (const std::bad_alloc&) {
        use(nullptr);
        return;
    }
    use(joined.c_str());
}

// A new file of the writer's, marked, held without any sharing: while the writer runs no one
// can open it, nor remove it as debris.
bool CreateMarkedFile(const NativeFolder& folder, NativeFile& file, std::string& name)
{
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        std::string candidate;
        if (!RandomTemporaryName(candidate))
            return false;
        HANDLE handle = ::CreateFileA((folder.path + candidate).c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                                      0, nullptr, CREATE_NEW, writersMark, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            Adopt(file, handle);
            name = candidate;
            return true;
        }
        DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

// What stands under the target's name.
struct TargetFile {
    bool exists = false;
    DWORD attributes = 0;
    bool link = false;  // a name surrogate (ReparsePoints.h); other reparse points are files
    FileId identity;
    bool onDisk = false;  // not a device (NUL, CON, COM1) nor a pipe
};

// Only "not found" means no target: any other failure to look is an error.
bool ExamineTarget(const std::string& path, TargetFile& target)
{
    HANDLE handle = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, anySharing, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    BY_HANDLE_FILE_INFORMATION info;
    target.onDisk = ::GetFileType(handle) == FILE_TYPE_DISK;
    FILE_ATTRIBUTE_TAG_INFO tag;
    bool known = ::GetFileInformationByHandle(handle, &info) &&
                 ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag);
    ::CloseHandle(handle);
    target.exists = true;
    target.attributes = known ? info.dwFileAttributes : 0;
    target.link = known && IsLink(tag.FileAttributes, tag.ReparseTag);
    target.identity = known ? IdOf(info) : FileId();
    return known;
}

// done while the file at path is still the one that was read (or none was); changed when
// another program replaced, changed or removed it since; failed when that cannot be told.
// Through links, as it was read.
CommitOutcome CheckUnchanged(const std::string& path, const FileVersion* version)
{
    if (!version)
        return CommitOutcome::done;
    BY_HANDLE_FILE_INFORMATION info;
    switch (LookUp(path, 0, info)) {
    case Lookup::found:
        return VersionOf(info) == *version ? CommitOutcome::done : CommitOutcome::changed;
    case Lookup::missing:
        return CommitOutcome::changed;
    case Lookup::failed:
        break;
    }
    return CommitOutcome::failed;
}

// The full path of a file the user is told of, to remove it; as it is where that cannot be had.
void MakeFullPath(std::string& path) noexcept
{
    char full[1024];
    DWORD length = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full)
        return;
    try {
        path.assign(full, length);
    } catch (const std::bad_alloc&) {
    }
}

// The backup name of a replace, held by an empty file of the writer's own until the replace
// moves the old file there: ReplaceFileA replaces whatever has that name, which must never be
// a file of the user's. What of the writer's is there at the end is removed: the reservation,
// or the old file once the replace is done.
struct BackupName {
    std::string path;
    NativeFile held;
    FileId reserved;
    FileId oldFile;

    BackupName() = default;
    BackupName(const BackupName&) = delete;
    BackupName& operator=(const BackupName&) = delete;
    ~BackupName();
};

// The reservation may be held without a path yet: memory for it ran out. A file left there
// (Removal::left) has its path in left, where given.
Removal RemoveBackup(BackupName& backup, std::string* left = nullptr)
{
    const OwnFiles own{backup.reserved, backup.oldFile};
    const char* path = backup.path.empty() ? nullptr : backup.path.c_str();
    HANDLE held = Handle(backup.held);
    backup.held.handle = -1;
    Removal removal = Removal::removed;
    if (held != INVALID_HANDLE_VALUE)
        removal = RemoveOwnFile(held, path, own);
    else if (path)
        removal = RemoveOwnFileByName(path, own);
    if (removal == Removal::left && left)
        *left = std::move(backup.path);
    backup.path.clear();
    return removal;
}

BackupName::~BackupName()
{
    RemoveBackup(*this);
}

bool ReserveBackupName(const NativeFolder& folder, BackupName& backup)
{
    // The path's memory comes first: once the reservation exists, its removal needs the path.
    std::string path;
    path.reserve(folder.path.size() + temporaryNameLength);
    std::string name;
    BY_HANDLE_FILE_INFORMATION info;
    if (!CreateMarkedFile(folder, backup.held, name))
        return false;
    backup.path = std::move(path.append(folder.path).append(name));
    if (!::GetFileInformationByHandle(Handle(backup.held), &info))
        return false;
    backup.reserved = IdOf(info);
    return true;
}

// The reservation gives way to the old file: closed, and no longer read-only, which Windows
// does not replace. Until the replace it is not marked.
bool GiveWay(BackupName& backup)
{
    bool unmarked = SetAttributesOf(Handle(backup.held), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    CloseNativeQuietly(backup.held);
    return unmarked;
}

bool CloseNative(NativeFile& file)
{
    BOOL closed = ::CloseHandle(Handle(file));
    file.handle = -1;
    return closed;
}

// As MOVEFILE_WRITE_THROUGH makes a move durable: the file flushed under its new name, which
// also commits the change of names (REPLACEFILE_WRITE_THROUGH is documented as not supported).
bool FlushUnderItsName(const std::string& path)
{
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, anySharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool flushed = ::FlushFileBuffers(handle) != 0;
    ::CloseHandle(handle);
    return flushed;
}

// A new target: a rename, flushed through.
CommitOutcome MoveIntoPlace(const std::string& temporaryPath, const std::string& targetPath)
{
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    return ::MoveFileExA(temporaryPath.c_str(), targetPath.c_str(), flags) ? CommitOutcome::done : CommitOutcome::failed;
}

// ReplaceFileA keeps what the old file had besides its content: ACL, attributes, creation
// time, short name, object ID, compression, encryption. No flag lets it go on without the ACL:
// rather no save than an archive that more people may read.
CommitOutcome ReplaceKeepingTheOld(const std::string& targetPath, const std::string& temporaryPath,
                                   const TargetFile& target, BackupName& backup, bool flushFolder, std::string& oldCopy)
{
    if (!GiveWay(backup))
        return CommitOutcome::failed;
    if (!::ReplaceFileA(targetPath.c_str(), temporaryPath.c_str(), backup.path.c_str(), 0, nullptr, nullptr)) {
        // With a backup name the old file is never lost. This error leaves it under the backup
        // name, and it goes back to its own; every other error leaves both files under theirs.
        // Should the way back fail, the old file stays under the backup name, never marked, and
        // is named for the user. The path changes hands without allocating: memory may be out.
        if (::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
            !::MoveFileExA(backup.path.c_str(), targetPath.c_str(), MOVEFILE_WRITE_THROUGH)) {
            oldCopy.swap(backup.path);
            MakeFullPath(oldCopy);
            return CommitOutcome::oldCopyLeft;
        }
        return CommitOutcome::failed;
    }
    // The old file now stands under the backup name, a full copy of the old archive: removed,
    // else marked for the next writer's clean-up; should neither be possible, the caller hears.
    backup.oldFile = target.identity;
    const Removal removal = RemoveBackup(backup, &oldCopy);
    const bool flushed = !flushFolder || FlushUnderItsName(targetPath);
    // Both may fail (a lasting failure to open files); the old copy left beside the archive is
    // what the user must hear of, by its full path, to remove it.
    if (removal == Removal::left) {
        MakeFullPath(oldCopy);
        return CommitOutcome::writtenOldCopyLeft;
    }
    return flushed ? CommitOutcome::done : CommitOutcome::writtenNotFlushed;
}
}  // namespace

TargetState CheckTarget(const NativeFolder& folder, const std::string& name)
{
    TargetFile target;
    if (!ExamineTarget(folder.path + name, target))
        return TargetState::failed;
    if (!target.exists)
        return TargetState::absent;
    if (!target.onDisk || (target.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return TargetState::notFile;
    return target.attributes & FILE_ATTRIBUTE_READONLY ? TargetState::readOnly : TargetState::writable;
}

bool CreateTemporaryFile(const NativeFolder& folder, NativeFile& file, std::string& name)
{
    return CreateMarkedFile(folder, file, name);
}

bool WriteNative(NativeFile& file, const void* bytes, std::size_t count)
{
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
        DWORD put = 0;
        if (!::WriteFile(Handle(file), next, chunk, &put, nullptr) || put == 0)
            return false;
        next += put;
        count -= put;
    }
    return true;
}

bool FlushToDisk(NativeFile& file)
{
    return ::FlushFileBuffers(Handle(file)) != 0;
}

CommitOutcome CommitTemporaryFile(const NativeFolder& folder, NativeFile& file, std::string& temporaryName,
                                  const std::string& targetName, bool keepAttributes, bool flushFolder,
                                  const FileVersion* unchangedSince, std::string& oldCopy)
{
    const std::string targetPath = folder.path + targetName;
    const std::string temporaryPath = folder.path + temporaryName;
    TargetFile target;
    if (!ExamineTarget(targetPath, target))
        return CommitOutcome::failed;
    // Windows refuses to replace a read-only file (wine's MoveFileEx replaces it, its
    // ReplaceFile does not): refused here, the same everywhere.
    if (target.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
        return CommitOutcome::failed;
    // A link (a name surrogate) is replaced by the file, as Windows' own programs do; so is a
    // target of extract, which gets a new file with the system's defaults. Any other reparse
    // point (a deduplicated file, a cloud placeholder) is a file like others, and keeps its ACL.
    const bool replace = keepAttributes && target.exists && !target.link;
    BackupName backup;
    if (replace && !ReserveBackupName(folder, backup))
        return CommitOutcome::failed;
    // Learnt while the file is held: from its close on, a failure removes it here, by name, and
    // only while the name leads to it.
    BY_HANDLE_FILE_INFORMATION written;
    if (!::GetFileInformationByHandle(Handle(file), &written))
        return CommitOutcome::failed;
    // The last look before the replace, while the file still carries its mark.
    const CommitOutcome unchanged = CheckUnchanged(targetPath, unchangedSince);
    if (unchanged != CommitOutcome::done)
        return unchanged;
    // The mark comes off before the close: from then on no clean-up takes the file for debris.
    const DWORD attributes = FILE_ATTRIBUTE_ARCHIVE | (keepAttributes ? target.attributes & keptAttributes : 0);
    if (!SetAttributesOf(Handle(file), attributes))
        return CommitOutcome::failed;
    const bool closed = CloseNative(file);
    const CommitOutcome outcome =
        !closed   ? CommitOutcome::failed
        : replace ? ReplaceKeepingTheOld(targetPath, temporaryPath, target, backup, flushFolder, oldCopy)
                  : MoveIntoPlace(temporaryPath, targetPath);
    if (outcome == CommitOutcome::failed || outcome == CommitOutcome::oldCopyLeft) {
        RemoveOwnFileByName(temporaryPath.c_str(), OwnFiles{IdOf(written), FileId()});
        temporaryName.clear();
    }
    return outcome;
}

// Removed while still held, so that nothing else can have taken its name meanwhile; else, once
// closed, through a handle opened for it or by name, where the name still leads to it; else it
// stays marked for the next writer.
void DiscardTemporaryFile(const NativeFolder& folder, NativeFile& file, const std::string& temporaryName) noexcept
{
    HANDLE held = IsOpen(file) ? Handle(file) : INVALID_HANDLE_VALUE;
    file.handle = -1;
    if (temporaryName.empty()) {
        if (held != INVALID_HANDLE_VALUE)
            RemoveOwnFile(held, nullptr, OwnFiles());
        return;
    }
    WithPathOf(folder, temporaryName, [held](const char* path) {
        if (held != INVALID_HANDLE_VALUE)
            RemoveOwnFile(held, path, OwnFiles());
        else if (path)
            RemoveOwnFileByName(path, OwnFiles());
    });
}
