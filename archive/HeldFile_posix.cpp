// An archive held against the other writers of this program from its read to its replace.

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>

#include "FileSystemPosix.h"

namespace {
// A file replaced this many times in a row while it was waited for is not waited for again.
constexpr int holdAttempts = 100;

// Waits for the lock. Where the file system keeps none (ENOLCK; NFS refuses an exclusive one on
// a descriptor open for reading) the file goes unheld: the check before the replace remains.
void WaitForLock(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}
}  // namespace

bool OpenHeldForReading(const std::string& path, NativeFile& file, FileVersion& version)
{
    for (int attempt = 0; attempt < holdAttempts; ++attempt) {
        NativeFile opened;
        if (!OpenForReading(path, opened))
            return false;
        WaitForLock(Descriptor(opened));
        // The writer that held it before replaces it by a rename: the lock is then on a file
        // that no longer has the name, and the new one is to be held.
        struct stat held, named;
        if (::fstat(Descriptor(opened), &held) != 0)
            return false;
        if (::stat(path.c_str(), &named) != 0) {
            if (errno == ENOENT)
                continue;  // the next open says what is missing
            return false;
        }
        if (SameFile(held, named)) {
            version = VersionOf(held);
            file = std::move(opened);
            return true;
        }
    }
    return false;
}
