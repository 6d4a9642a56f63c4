#include <string>

#include "Characters.h"
#include "FileSystemDetail.h"
#include "FileSystemWin.h"
#include <bcrypt.h>  // after windows.h
#include "ReparsePoints.h"

namespace {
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
    return OpenForReadingSharing(path, FILE_SHARE_READ | FILE_SHARE_DELETE, file);
}

bool OpenForReadingSharing(const std::string& path, DWORD sharing, NativeFile& file)
{
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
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

Lookup LookUp(const std::string& path, DWORD flags, BY_HANDLE_FILE_INFORMATION& info)
{
    HANDLE handle = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, anySharing, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? Lookup::missing : Lookup::failed;
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    return known ? Lookup::found : Lookup::failed;
}

bool OpenForReadingIn(const NativeFolder& folder, const std::string& name, NativeFile& file)
{
    return OpenForReading(folder.path + name, file);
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

bool FillRandom(void* bytes, std::size_t count)
{
    // No algorithm handle: the system's preferred generator (Windows 7 and later).
    auto* next = static_cast<unsigned char*>(bytes);
    for (std::size_t part = 0; count > 0; next += part, count -= part) {
        part = count < 0x10000 ? count : 0x10000;
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, next, static_cast<ULONG>(part), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
    }
    return true;
}
