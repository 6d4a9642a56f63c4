// The Windows half of holding an archive against the other writers of this program.

#include "FileSystemDetail.h"
#include "FileSystemWin.h"

namespace {
// The byte the writers lock: far past the end of any archive (an exclusive lock keeps every
// other process from reading what it covers), and within what every file system and SMB server
// takes as an offset. Locking beyond the end of a file is allowed.
constexpr DWORD lockedByteHigh = 0x40000000;
// How long an open that another process's share mode refuses is tried again: the moment in
// which a writer's ReplaceFileA holds the new file alone, a reader that denies writing.
constexpr int sharingAttempts = 200;
constexpr DWORD sharingPause = 10;  // ms
// How long a first open waits for a name that is missing: long enough for another writer's
// ReplaceFileA to make its second rename on a busy machine, short enough that a mistyped name
// is reported without a wait one notices.
constexpr int missingAttempts = 50;
}  // namespace

// Sharing writes too: a writer that held the file before may still flush the new file it put
// in place (FlushUnderItsName opens it for writing) while the next one already reads it. A
// change written meanwhile by another program shows in the check before the replace.
// ReplaceFileA is two renames, between which the name is free for a moment, so a missing file
// is waited for too: by a writer that starts then, and longer after the file it held was replaced.
bool OpenToHold(const std::string& path, NativeFile& file, bool again)
{
    for (int attempt = 1;; ++attempt) {
        if (OpenForReadingSharing(path, anySharing, file))
            return true;
        const DWORD error = ::GetLastError();
        int attempts = 0;
        if (error == ERROR_SHARING_VIOLATION)
            attempts = sharingAttempts;
        else if (error == ERROR_FILE_NOT_FOUND)
            attempts = again ? sharingAttempts : missingAttempts;
        if (attempt >= attempts)
            return false;
        ::Sleep(sharingPause);
    }
}

// Where the lock cannot be had (a file system without locks), the file goes unheld.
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
