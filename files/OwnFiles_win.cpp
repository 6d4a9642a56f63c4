// The writer's own files on Windows: their removal, which proves first that a name still leads
// to one of them, and the clean-up of those that writers which no longer run have left.

#include <string>
#include <vector>

#include "FileSystemWin.h"
#include "TemporaryName.h"

namespace {
constexpr DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Deletes the file that handle holds (it goes with the last handle to it), not whatever its
// name leads to. Windows deletes no read-only file: the bit comes off first and back on if the
// deletion fails, so that a marked file stays marked.
bool DeleteThroughHandle(HANDLE handle, DWORD attributes)
{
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

bool IsOwn(const BY_HANDLE_FILE_INFORMATION& info, const OwnFiles& own)
{
    if (own.one == FileId() && own.other == FileId())
        return (info.dwFileAttributes & writersMark) == writersMark;
    const FileId identity = IdOf(info);
    return identity != FileId() && (identity == own.one || identity == own.other);
}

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
}  // namespace

bool SetAttributesOf(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO info = {};  // times of zero stay as they are
    info.FileAttributes = (attributes & settable) ? (attributes & settable) : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != 0;
}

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
        if (::SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL) && ::DeleteFileA(path))
            return Removal::removed;
        if (::SetFileAttributesA(path, (attributes & settable) | writersMark))
            return Removal::marked;
    }
    // What cannot be shown to be the writer's is not touched by name.
    const DWORD now = ::GetFileAttributesA(path);
    return now != INVALID_FILE_ATTRIBUTES && (now & writersMark) == writersMark ? Removal::marked : Removal::left;
}

// Attributes it cannot read are taken for the mark's, which every such file has.
Removal RemoveOwnFile(HANDLE handle, const char* path, OwnFiles own)
{
    BY_HANDLE_FILE_INFORMATION info;
    DWORD attributes = writersMark;
    if (::GetFileInformationByHandle(handle, &info)) {
        attributes = info.dwFileAttributes;
        if (own.one == FileId() && own.other == FileId())
            own.one = IdOf(info);
    }
    const bool removed = DeleteThroughHandle(handle, attributes);
    ::CloseHandle(handle);
    if (removed)
        return Removal::removed;
    return path ? RemoveOwnFileByName(path, own) : Removal::marked;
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
