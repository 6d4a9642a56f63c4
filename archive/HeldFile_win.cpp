// The Windows half of holding an archive against the other writers of this program.

#include "FileSystemDetail.h"
#include "FileSystemWin.h"

namespace {
// The byte the writers lock: far past the end of any archive (an exclusive lock keeps every
// other process from reading what it covers), and within what every file system and SMB server
// takes as an offset. Locking beyond the end of a file is allowed.
constexpr DWORD lockedByteHigh = 0x40000000;
}  // namespace

// Where the lock cannot be had (a file system without locks), the file goes unheld; no other
// program may write it meanwhile all the same, since it is open without write sharing.
void WaitForWritersLock(const NativeFile& file)
{
    OVERLAPPED at = {};
    at.OffsetHigh = lockedByteHigh;
    if (!::LockFileEx(Handle(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        // Unheld.
    }
}

HeldName NameOfHeldFile(const std::string& path, const NativeFile& file, FileVersion& version)
{
    BY_HANDLE_FILE_INFORMATION held, named;
    if (!::GetFileInformationByHandle(Handle(file), &held))
        return HeldName::failed;
    version = VersionOf(held);
    switch (LookUp(path, 0, named)) {
    case Lookup::found:
        return VersionOf(named).identity == version.identity ? HeldName::same : HeldName::other;
    case Lookup::missing:
        return HeldName::other;
    case Lookup::failed:
        break;
    }
    return HeldName::failed;
}
