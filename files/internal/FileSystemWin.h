#pragma once

// Shared between the Windows files of the file-system helper.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "FileSystem.h"

inline HANDLE Handle(const NativeFile& file)
{
    return reinterpret_cast<HANDLE>(file.handle);
}

inline void Adopt(NativeFile& file, HANDLE handle)
{
    file = NativeFile();
    file.handle = reinterpret_cast<std::intptr_t>(handle);
}

constexpr DWORD anySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The mark of the writer's own files, set when one is made and taken off at its last step:
// read-only, hidden and system, the attributes that every Windows file system keeps (FAT's own
// bits, kept by exFAT, NTFS and SMB shares too) and wine as well. FILE_ATTRIBUTE_TEMPORARY would
// not do: FAT and wine drop it, and it holds the data back in the cache until the flush. Read-only,
// because the writer refuses to replace a read-only file: an old file that a failed replace
// leaves under a temporary name never carries the mark.
constexpr DWORD writersMark = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A file's volume and index: the same file under whatever name.
struct FileId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FileId&) const = default;
};

inline FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

inline FileVersion VersionOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    FileVersion version;
    version.identity.volume = info.dwVolumeSerialNumber;
    version.identity.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    version.length = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    version.written =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                                  info.ftLastWriteTime.dwLowDateTime);
    return version;
}

// OpenForReading with this sharing.
bool OpenForReadingSharing(const std::string& path, DWORD sharing, NativeFile& file);

// What a path leads to (links followed unless flags has FILE_FLAG_OPEN_REPARSE_POINT), asked
// through a handle that reads attributes only, which takes no part in sharing. Only "not found"
// is missing.
enum class Lookup { found, missing, failed };
Lookup LookUp(const std::string& path, DWORD flags, BY_HANDLE_FILE_INFORMATION& info);

// Sets the attributes that may be set; those a file has besides (compressed, encrypted,
// sparse...) are not the caller's to change.
bool SetAttributesOf(HANDLE handle, DWORD attributes);

// What a removal may take under a name: a file of one of these identities (a file the writer
// made, the old file a replace moved aside); where the writer could not learn its file's
// identity, a file that carries the writer's mark.
struct OwnFiles {
    FileId one;
    FileId other;
};

enum class Removal {
    removed,  // gone, or the name no longer leads to it
    marked,   // there, with the writer's mark: the next writer's clean-up removes it
    left,     // there, without the mark
};

// The writer's file under path, which no handle of the writer holds any more: through a handle
// opened for it; else by name (its attributes cleared, DeleteFileA), where the name still leads
// to it; else it gets the mark back, by name. A name that leads to nothing of own is done with.
Removal RemoveOwnFileByName(const char* path, const OwnFiles& own);

// A file of the writer's that handle holds (closed here): deleted through it, else as
// RemoveOwnFileByName does, where path is given, with the identity learnt through the handle.
Removal RemoveOwnFile(HANDLE handle, const char* path, OwnFiles own);
