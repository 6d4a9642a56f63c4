// The POSIX half of holding an archive against the other writers of this program.

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>

#include "FileSystemDetail.h"
#include "FileSystemPosix.h"

// A rename puts the new file in place in one step: a name found free is free.
bool OpenToHold(const std::string& path, NativeFile& file, bool)
{
    return OpenForReading(path, file);
}

// Where the file system keeps no locks (ENOLCK; NFS refuses an exclusive one on a descriptor
// open for reading), the file goes unheld.
void WaitForWritersLock(const NativeFile& file)
{
    while (::flock(Descriptor(file), LOCK_EX) != 0 && errno == EINTR) {
    }
}

HeldName NameOfHeldFile(const std::string& path, const NativeFile& file, FileVersion& version)
{
    struct stat held, named;
    if (::fstat(Descriptor(file), &held) != 0)
        return HeldName::failed;
    if (::stat(path.c_str(), &named) != 0)
        return errno == ENOENT ? HeldName::other : HeldName::failed;
    version = VersionOf(held);
    return SameFile(held, named) ? HeldName::same : HeldName::other;
}
