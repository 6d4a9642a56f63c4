#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>
#include <vector>

#include "Characters.h"
#include "FileSystemDetail.h"
#include "ReparsePoints.h"
#include "TemporaryName.h"

namespace {
constexpr int nameAttempts = 100;
// Test hooks (FileSystem.h).
bool removalFailsThroughHandle = false;
bool removalFailsByName = false;
bool recordingReplaceCalls = false;
std::vector<std::string> replaceCalls;

// Kept as text for the tests, only while they record.
void RecordReplaceCall(const char* function, std::initializer_list<std::string_view> paths, DWORD flags)
{
    if (!recordingReplaceCalls)
        return;
    std::string call = std::string(function) + "(";
    for (std::string_view path : paths)
        call.append(path).append(", ");
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%lx)", static_cast<unsigned long>(flags));
    replaceCalls.push_back(call + hex);
}

HANDLE Handle(const NativeFile& file)
{
    return reinterpret_cast<HANDLE>(file.handle);
}

void Adopt(NativeFile& file, HANDLE handle)
{
    file = NativeFile();
    file.handle = reinterpret_cast<std::intptr_t>(handle);
}

void Adopt(NativeFolder& folder, HANDLE handle, std::string path)
{
    folder = NativeFolder();
    folder.handle = reinterpret_cast<std::intptr_t>(handle);
    folder.path = std::move(path);
}

// A folder held open for reading without delete sharing: no one can rename or delete it (nor
// put a link in its place) until it is closed. Reading, not only attributes, because a handle
// that asks only for attributes takes no part in sharing.
HANDLE OpenFolderHandle(const std::string& path, DWORD flags)
{
    return ::CreateFileA(path.empty() ? "." : path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}
}  // namespace

void CloseNativeQuietly(NativeFile& file)
{
    ::CloseHandle(Handle(file));
    file.handle = -1;
}

void CloseFolderQuietly(NativeFolder& folder)
{
    ::CloseHandle(reinterpret_cast<HANDLE>(folder.handle));
    folder.handle = -1;
}

bool OpenForReading(const std::string& path, NativeFile& file)
{
    // Sharing delete lets a writer replace the file while a reader still holds it.
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // Only a file on a disk: not a device (NUL, CON, COM1), nor a pipe, nor a folder.
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        ::CloseHandle(handle);
        return false;
    }
    Adopt(file, handle);
    return true;
}

bool GetFileLength(const NativeFile& file, std::uint64_t& length)
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(Handle(file), &size) || size.QuadPart < 0)
        return false;
    length = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

std::size_t ReadNativeAt(const NativeFile& file, std::uint64_t offset, void* buffer, std::size_t count)
{
    if (InjectedReadFailure())
        return 0;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD got = 0;
    if (!::ReadFile(Handle(file), buffer, chunk, &got, &at))
        return 0;
    return got;
}

bool OpenFolder(const std::string& path, NativeFolder& folder)
{
    HANDLE handle = OpenFolderHandle(path, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(handle);
        return false;
    }
    Adopt(folder, handle, FolderPrefix(path));
    return true;
}

FolderOpening OpenSubfolder(const NativeFolder& parent, std::string_view name, NativeFolder& child)
{
    if (EndsInLoneLeadByte(name))
        return FolderOpening::failed;
    const std::string path = parent.path + std::string(name);
    bool made = false;
    for (int round = 0; round < 2; ++round) {
        // The reparse point itself, if it is one, rather than what it leads to.
        HANDLE handle = OpenFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT);
        if (handle == INVALID_HANDLE_VALUE) {
            // Only "not found" means that nothing is there; anything else stands there but
            // cannot be opened (no access, held without sharing).
            DWORD error = ::GetLastError();
            bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
            if (round == 0 && missing) {
                made = ::CreateDirectoryA(path.c_str(), nullptr) != 0;
                if (!made && ::GetLastError() != ERROR_ALREADY_EXISTS)
                    return FolderOpening::failed;
                continue;
            }
            return missing ? FolderOpening::failed : FolderOpening::notOpened;
        }
        std::uint32_t attributes = 0;
        bool link = false;
        FolderOpening result;
        if (!ExamineHandle(handle, attributes, link))
            result = FolderOpening::notOpened;
        else if (link)
            result = FolderOpening::link;
        else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            result = FolderOpening::notFolder;
        else
            result = made ? FolderOpening::created : FolderOpening::opened;
        if (result != FolderOpening::opened && result != FolderOpening::created) {
            ::CloseHandle(handle);
            return result;
        }
        Adopt(child, handle, path + "\\");
        return result;
    }
    return FolderOpening::failed;
}

// No link is followed here: a target that is a link is replaced by the file, as Windows'
// own programs do.
bool OpenFolderOfTarget(const std::string& targetPath, NativeFolder& folder, std::string& name)
{
    name = BaseNamePart(targetPath);
    folder = NativeFolder();
    folder.path = FolderPart(targetPath);
    return !name.empty();
}

namespace {
// The mark of the writer's own files, set when one is made and taken off at its last step:
// read-only, hidden and system, the attributes that every Windows file system keeps (FAT's own
// bits, kept by exFAT, NTFS and SMB shares too) and wine as well. FILE_ATTRIBUTE_TEMPORARY would
// not do: FAT and wine drop it, and it holds the data back in the cache until the flush. Read-only,
// because the writer refuses to replace a read-only file: an old file that a failed replace
// leaves under a temporary name never carries the mark.
constexpr DWORD writersMark = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// What a rewritten file takes over from the one it replaces, as ReplaceFileA does on Windows
// (wine's does not). Every written file is marked for backup (FILE_ATTRIBUTE_ARCHIVE), as any
// changed file is, whatever the old one had.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct FileIdentity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Only the attributes that may be set are given: those a file has besides (compressed,
// encrypted, sparse...) are not the caller's to change.
constexpr DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool SetAttributesOf(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO info = {};  // times of zero stay as they are
    info.FileAttributes = (attributes & settable) ? (attributes & settable) : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != 0;
}

// Deletes the file that handle holds (it goes with the last handle to it), not whatever its
// name leads to. Windows deletes no read-only file: the bit comes off first and back on if the
// deletion fails, so that a marked file stays marked.
bool DeleteThroughHandle(HANDLE handle, DWORD attributes)
{
    if (removalFailsThroughHandle)
        return false;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !SetAttributesOf(handle, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)))
        return false;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        return true;
    if (readOnly)
        SetAttributesOf(handle, attributes);
    return false;
}

// The file itself, not what it leads to if it is a link; sharing is what others who hold it
// may do meanwhile.
HANDLE OpenForRemoval(const char* path, DWORD sharing)
{
    return ::CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, sharing, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

constexpr DWORD anySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a removal may take under a name: a file of one of these identities (a file the writer
// made, the old file a replace moved aside); where the writer could not learn its file's
// identity, a file that carries the writer's mark.
struct OwnFiles {
    FileIdentity one;
    FileIdentity other;
};

bool IsOwn(const BY_HANDLE_FILE_INFORMATION& info, const OwnFiles& own)
{
    if (own.one == FileIdentity() && own.other == FileIdentity())
        return (info.dwFileAttributes & writersMark) == writersMark;
    const FileIdentity identity = IdentityOf(info);
    return identity != FileIdentity() && (identity == own.one || identity == own.other);
}

enum class Removal {
    removed,  // gone, or the name no longer leads to it
    marked,   // there, with the writer's mark: the next writer's clean-up removes it
    left,     // there, without the mark
};

enum class NameLeads { nowhere, elsewhere, toOwn, unknown };

// Asked through a handle that reads attributes only, which takes no part in sharing.
NameLeads WhereNameLeads(const char* path, const OwnFiles& own)
{
    HANDLE handle = ::CreateFileA(path, FILE_READ_ATTRIBUTES, anySharing, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? NameLeads::nowhere : NameLeads::unknown;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    return !known ? NameLeads::unknown : IsOwn(info, own) ? NameLeads::toOwn : NameLeads::elsewhere;
}

// The writer's file under path, which no handle of the writer holds any more: through a handle
// opened for it; else by name (its attributes cleared, DeleteFileA), where the name still leads
// to it; else it gets the mark back, by name. A name that leads to nothing of own is done with.
Removal RemoveOwnFileByName(const char* path, const OwnFiles& own)
{
    HANDLE handle = OpenForRemoval(path, anySharing);
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
        const bool removed = known && (!IsOwn(info, own) || DeleteThroughHandle(handle, info.dwFileAttributes));
        ::CloseHandle(handle);
        if (removed)
            return Removal::removed;
    }
    const NameLeads leads = WhereNameLeads(path, own);
    if (leads == NameLeads::nowhere || leads == NameLeads::elsewhere)
        return Removal::removed;
    const DWORD attributes = ::GetFileAttributesA(path);
    if (leads == NameLeads::toOwn && attributes != INVALID_FILE_ATTRIBUTES) {
        if (!removalFailsByName && ::SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL) && ::DeleteFileA(path))
            return Removal::removed;
        if (::SetFileAttributesA(path, (attributes & settable) | writersMark))
            return Removal::marked;
    }
    // What cannot be shown to be the writer's is not touched by name.
    const DWORD now = ::GetFileAttributesA(path);
    return now != INVALID_FILE_ATTRIBUTES && (now & writersMark) == writersMark ? Removal::marked : Removal::left;
}

// A file of the writer's that handle holds (closed here): deleted through it, else as
// RemoveOwnFileByName does, where path is given, with the identity learnt through the handle.
// Attributes it cannot read are taken for the mark's, which every such file has.
Removal RemoveOwnFile(HANDLE handle, const char* path, OwnFiles own)
{
    BY_HANDLE_FILE_INFORMATION info;
    DWORD attributes = writersMark;
    if (::GetFileInformationByHandle(handle, &info)) {
        attributes = info.dwFileAttributes;
        if (own.one == FileIdentity() && own.other == FileIdentity())
            own.one = IdentityOf(info);
    }
    const bool removed = DeleteThroughHandle(handle, attributes);
    ::CloseHandle(handle);
    if (removed)
        return Removal::removed;
    return path ? RemoveOwnFileByName(path, own) : Removal::marked;
}

// Debris: a regular file of one name with the mark that no one holds (opened without any
// sharing: a running writer holds its file so).
void RemoveIfDebris(const std::string& path)
{
    HANDLE handle = OpenForRemoval(path.c_str(), 0);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD notRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & (writersMark | notRegular)) == writersMark && info.nNumberOfLinks == 1)
        DeleteThroughHandle(handle, info.dwFileAttributes);
    ::CloseHandle(handle);
}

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
        std::string candidate = TemporaryName(NextTemporaryNonce());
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
    FileIdentity identity;
};

// Only "not found" means no target: any other failure to look is an error.
bool ExamineTarget(const std::string& path, TargetFile& target)
{
    HANDLE handle = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, anySharing, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    target.exists = true;
    target.attributes = known ? info.dwFileAttributes : 0;
    target.identity = known ? IdentityOf(info) : FileIdentity();
    return known;
}

// The backup name of a replace, held by an empty file of the writer's own until the replace
// moves the old file there: ReplaceFileA replaces whatever has that name, which must never be
// a file of the user's. What of the writer's is there at the end is removed: the reservation,
// or the old file once the replace is done.
struct BackupName {
    std::string path;
    NativeFile held;
    FileIdentity reserved;
    FileIdentity oldFile;

    BackupName() = default;
    BackupName(const BackupName&) = delete;
    BackupName& operator=(const BackupName&) = delete;
    ~BackupName();
};

// The reservation may be held without a path yet: memory for it ran out.
Removal RemoveBackup(BackupName& backup)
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
    backup.path.clear();
    return removal;
}

BackupName::~BackupName()
{
    RemoveBackup(*this);
}

bool ReserveBackupName(const NativeFolder& folder, BackupName& backup)
{
    std::string name;
    BY_HANDLE_FILE_INFORMATION info;
    if (!CreateMarkedFile(folder, backup.held, name))
        return false;
    backup.path = folder.path + name;
    if (!::GetFileInformationByHandle(Handle(backup.held), &info))
        return false;
    backup.reserved = IdentityOf(info);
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
    bool failed = InjectedFailure();
    BOOL closed = ::CloseHandle(Handle(file));
    file.handle = -1;
    return !failed && closed;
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
    if (InjectedFailure())
        return CommitOutcome::failed;
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    RecordReplaceCall("MoveFileExA", {temporaryPath, targetPath}, flags);
    return ::MoveFileExA(temporaryPath.c_str(), targetPath.c_str(), flags) ? CommitOutcome::done : CommitOutcome::failed;
}

// ReplaceFileA keeps what the old file had besides its content: ACL, attributes, creation
// time, short name, object ID, compression, encryption. No flag lets it go on without the ACL:
// rather no save than an archive that more people may read.
CommitOutcome ReplaceKeepingTheOld(const std::string& targetPath, const std::string& temporaryPath,
                                   const TargetFile& target, BackupName& backup, bool flushFolder)
{
    if (!GiveWay(backup) || InjectedFailure())
        return CommitOutcome::failed;
    RecordReplaceCall("ReplaceFileA", {targetPath, temporaryPath, backup.path}, 0);
    if (!::ReplaceFileA(targetPath.c_str(), temporaryPath.c_str(), backup.path.c_str(), 0, nullptr, nullptr)) {
        // With a backup name the old file is never lost. This error leaves it under the backup
        // name, and it goes back to its own; every other error leaves both files under theirs.
        // Should the way back fail, the old file stays under the backup name, never marked.
        if (::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            ::MoveFileExA(backup.path.c_str(), targetPath.c_str(), MOVEFILE_WRITE_THROUGH);
        return CommitOutcome::failed;
    }
    // The old file now stands under the backup name, a full copy of the old archive: removed,
    // else marked for the next writer's clean-up; should neither be possible, the caller hears.
    backup.oldFile = target.identity;
    const Removal oldCopy = RemoveBackup(backup);
    if (flushFolder && !FlushUnderItsName(targetPath))
        return CommitOutcome::writtenNotFlushed;
    return oldCopy == Removal::left ? CommitOutcome::writtenOldCopyLeft : CommitOutcome::done;
}
}  // namespace

bool CreateTemporaryFile(const NativeFolder& folder, NativeFile& file, std::string& name)
{
    if (InjectedFailure())
        return false;
    return CreateMarkedFile(folder, file, name);
}

bool WriteNative(NativeFile& file, const void* bytes, std::size_t count)
{
    if (InjectedFailure())
        return false;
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
    if (InjectedFailure())
        return false;
    return ::FlushFileBuffers(Handle(file)) != 0;
}

// The steps that a test can make fail: attributes (the target looked at), name (the backup
// name reserved), close, replace.
CommitOutcome CommitTemporaryFile(const NativeFolder& folder, NativeFile& file, std::string& temporaryName,
                                  const std::string& targetName, bool keepAttributes, bool flushFolder)
{
    const std::string targetPath = folder.path + targetName;
    const std::string temporaryPath = folder.path + temporaryName;
    TargetFile target;
    if ((keepAttributes && InjectedFailure()) || !ExamineTarget(targetPath, target))
        return CommitOutcome::failed;
    // Windows refuses to replace a read-only file (wine's MoveFileEx replaces it, its
    // ReplaceFile does not): refused here, the same everywhere.
    if (target.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
        return CommitOutcome::failed;
    // A link (any reparse point) is replaced by the file, as Windows' own programs do; so is a
    // target of extract, which gets a new file with the system's defaults.
    const bool replace = keepAttributes && target.exists && !(target.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    BackupName backup;
    if (InjectedFailure() || (replace && !ReserveBackupName(folder, backup)))
        return CommitOutcome::failed;
    // Learnt while the file is held: from its close on, a failure removes it here, by name, and
    // only while the name leads to it.
    BY_HANDLE_FILE_INFORMATION written;
    if (!::GetFileInformationByHandle(Handle(file), &written))
        return CommitOutcome::failed;
    // The mark comes off before the close: from then on no clean-up takes the file for debris.
    const DWORD attributes = FILE_ATTRIBUTE_ARCHIVE | (keepAttributes ? target.attributes & keptAttributes : 0);
    if (!SetAttributesOf(Handle(file), attributes))
        return CommitOutcome::failed;
    const bool closed = CloseNative(file);
    const CommitOutcome outcome = !closed  ? CommitOutcome::failed
                                  : replace ? ReplaceKeepingTheOld(targetPath, temporaryPath, target, backup, flushFolder)
                                            : MoveIntoPlace(temporaryPath, targetPath);
    if (outcome == CommitOutcome::failed) {
        RemoveOwnFileByName(temporaryPath.c_str(), OwnFiles{IdentityOf(written), FileIdentity()});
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

// Only files that carry the writer's mark, and that no one holds, go.
void RemoveDebrisIn(const NativeFolder& folder)
{
    WIN32_FIND_DATAA item;
    HANDLE search = ::FindFirstFileA((folder.path + "~*.tmp").c_str(), &item);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> candidates;
    do {
        if ((item.dwFileAttributes & writersMark) == writersMark && IsTemporaryName(item.cFileName))
            candidates.emplace_back(item.cFileName);
    } while (::FindNextFileA(search, &item));
    ::FindClose(search);
    for (const std::string& name : candidates)
        RemoveIfDebris(folder.path + name);
}

std::uint32_t ProcessId()
{
    return ::GetCurrentProcessId();
}

void InjectRemovalFailure(bool throughHandle, bool byName)
{
    removalFailsThroughHandle = throughHandle;
    removalFailsByName = byName;
}

void RecordReplaceCalls(bool on)
{
    recordingReplaceCalls = on;
    replaceCalls.clear();
}

std::vector<std::string> RecordedReplaceCalls()
{
    return replaceCalls;
}
