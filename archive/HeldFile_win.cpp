// An archive held against the other writers of this program from its read to its replace.

#include "FileSystemWin.h"

namespace {
// A file replaced this many times in a row while it was waited for is not waited for again.
constexpr int holdAttempts = 100;

// The byte the writers lock: far past the end of any archive (an exclusive lock keeps every
// other process from reading what it covers), and within what every file system and SMB server
// takes as an offset. Locking beyond the end of a file is allowed.
constexpr DWORD lockedByteHigh = 0x40000000;

// Waits for the lock. Where it cannot be had (a file system without locks), the file goes
// unheld: the check before the replace remains, and no other writer may write it meanwhile,
// since it is open without write sharing.
void WaitForLock(HANDLE handle)
{
    OVERLAPPED at = {};
    at.OffsetHigh = lockedByteHigh;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        // Unheld.
    }
}
}  // namespace

bool OpenHeldForReading(const std::string& path, NativeFile& file, FileVersion& version)
{
    for (int attempt = 0; attempt < holdAttempts; ++attempt) {
        NativeFile opened;
        if (!OpenForReading(path, opened))
            return false;
        WaitForLock(Handle(opened));
        // The writer that held it before puts its new file in its place: the lock is then on
        // the old file, under another name or none, and the new one is to be held.
        BY_HANDLE_FILE_INFORMATION held;
        if (!::GetFileInformationByHandle(Handle(opened), &held))
            return false;
        BY_HANDLE_FILE_INFORMATION named;
        const Lookup lookup = LookUp(path, 0, named);
        if (lookup == Lookup::failed)
            return false;
        if (lookup == Lookup::found && VersionOf(named).identity == VersionOf(held).identity) {
            version = VersionOf(held);
            file = std::move(opened);
            return true;
        }
        // Elsewhere: held again. Missing: the next open says so.
    }
    return false;
}
