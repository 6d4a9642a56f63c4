#include "FileAttributesPosix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "FileSystemDetail.h"
#include "FileSystemPosix.h"

namespace {
constexpr char aclName[] = "system.posix_acl_access";
constexpr mode_t groupAndOthers = S_IRWXG | S_IRWXO;

// unreadable: the process may not read it, and narrows the mode instead; failed: the reading
// failed, and so does the write.
enum class AclReading { none, read, unreadable, failed };

// Only these mean that there is no ACL: none set, or a file system without them.
bool NoAcl(int error)
{
    return error == ENODATA || error == ENOTSUP;
}

// The process may not do it: then the mode is narrowed.
bool NotPermitted(int error)
{
    return error == EACCES || error == EPERM;
}

AclReading ReadAcl(int fd, std::vector<char>& acl)
{
    for (int round = 0; round < 4; ++round) {
        ssize_t size = ::fgetxattr(fd, aclName, nullptr, 0);
        if (size >= 0) {
            acl.resize(static_cast<std::size_t>(size));
            size = ::fgetxattr(fd, aclName, acl.data(), acl.size());
        }
        if (size >= 0) {
            acl.resize(static_cast<std::size_t>(size));
            return acl.empty() ? AclReading::none : AclReading::read;
        }
        if (NoAcl(errno))
            return AclReading::none;
        if (errno != ERANGE)  // ERANGE: it grew between the two calls
            return NotPermitted(errno) ? AclReading::unreadable : AclReading::failed;
    }
    return AclReading::failed;
}

// The old file is opened only to read its ACL, never through a link, and must be the file
// just looked at (another one put there meanwhile is taken as unreadable). A file the process
// may write but not read cannot be opened for it.
AclReading ReadAclOf(int folder, const std::string& name, const struct stat& old, std::vector<char>& acl)
{
    int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return NotPermitted(errno) ? AclReading::unreadable : AclReading::failed;
    struct stat opened;
    AclReading reading = ::fstat(fd, &opened) != 0  ? AclReading::failed
                         : !SameFile(opened, old)   ? AclReading::unreadable
                                                    : ReadAcl(fd, acl);
    ::close(fd);
    return reading;
}

// Only root may give a file away; the group may still be one of ours to set. Group bits meant
// for another group would let this one in: they are dropped.
bool SetOwner(int fd, const FileAttributes& attributes, mode_t& mode)
{
    struct stat mine;
    if (::fstat(fd, &mine) != 0)
        return false;
    if (mine.st_uid == attributes.owner && mine.st_gid == attributes.group)
        return true;
    if (::fchown(fd, attributes.owner, attributes.group) == 0)
        return true;
    if (errno != EPERM)
        return false;
    if (::fchown(fd, static_cast<uid_t>(-1), attributes.group) == 0)
        return true;
    if (errno != EPERM)
        return false;
    mode &= ~static_cast<mode_t>(S_IRWXG);
    return true;
}
}  // namespace

bool ReadAttributes(int folder, const std::string& name, FileAttributes& attributes)
{
    attributes = FileAttributes();
    if (InjectedFailure(WriteStep::readAttributes))
        return false;
    struct stat old;
    if (::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISREG(old.st_mode))
        return true;
    attributes.ofOldFile = true;
    attributes.mode = old.st_mode & 0777;
    attributes.owner = old.st_uid;
    attributes.group = old.st_gid;
    switch (ReadAclOf(folder, name, old, attributes.acl)) {
    case AclReading::none:
    case AclReading::read:
        return true;
    case AclReading::unreadable:
        attributes.acl.clear();
        attributes.mode &= ~groupAndOthers;
        return true;
    case AclReading::failed:
        break;
    }
    return false;
}

bool SetAttributes(int fd, const FileAttributes& attributes)
{
    if (InjectedFailure(WriteStep::setAttributes))
        return false;
    mode_t mode = attributes.mode;
    if (attributes.ofOldFile) {
        // The old file's ACL, or none where it had none: a default ACL of the folder may have
        // given the new file one. Where the process may not set it, or the file system keeps
        // none, the new file is narrowed instead; any other failure fails.
        bool kept = attributes.acl.empty()
                        ? ::fremovexattr(fd, aclName) == 0 || NoAcl(errno)
                        : ::fsetxattr(fd, aclName, attributes.acl.data(), attributes.acl.size(), 0) == 0;
        if (!kept && !NotPermitted(errno) && errno != ENOTSUP)
            return false;
        if (!kept)
            mode &= ~groupAndOthers;
        if (!SetOwner(fd, attributes, mode))
            return false;
    }
    return ::fchmod(fd, mode) == 0;
}

mode_t CurrentUmask()
{
    // Read by setting it: the program's writes run on one thread, and nothing else sets it.
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}
