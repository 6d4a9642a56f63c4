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

// Only root may give a file away: a file that cannot keep its owner is not written. The group
// may still be one of ours to set; group bits meant for another group would let this one in:
// they are dropped.
AttributesSet SetOwner(int fd, const FileAttributes& attributes, mode_t& mode)
{
    struct stat mine;
    if (::fstat(fd, &mine) != 0)
        return AttributesSet::failed;
    if (mine.st_uid == attributes.owner && mine.st_gid == attributes.group)
        return AttributesSet::set;
    if (mine.st_uid != attributes.owner) {
        if (::fchown(fd, attributes.owner, attributes.group) == 0)
            return AttributesSet::set;
        if (errno != EPERM)
            return AttributesSet::failed;
        // Root in a user namespace, say: the owner may be given, the group not.
        if (::fchown(fd, attributes.owner, static_cast<gid_t>(-1)) != 0)
            return errno == EPERM ? AttributesSet::ownerNotKept : AttributesSet::failed;
    } else if (::fchown(fd, static_cast<uid_t>(-1), attributes.group) == 0) {
        return AttributesSet::set;
    } else if (errno != EPERM) {
        return AttributesSet::failed;
    }
    mode &= ~static_cast<mode_t>(S_IRWXG);
    return AttributesSet::set;
}

// The last step of SetAttributes where the file system refuses the mode: what the file has
// stands, as for any file made there, if it is no wider than wanted and no longer the mark.
bool ModeMayStand(int fd, mode_t wanted)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    const mode_t has = info.st_mode & 07777;
    constexpr mode_t readAndWrite = S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    return (has & S_ISVTX) == 0 && (has & readAndWrite & ~wanted) == 0;
}
}  // namespace

bool ReadAttributes(int folder, const std::string& name, FileAttributes& attributes)
{
    attributes = FileAttributes();
    struct stat old;
    if (::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISREG(old.st_mode))
        return false;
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

AttributesSet SetAttributes(int fd, const FileAttributes& attributes)
{
    mode_t mode = attributes.mode;
    if (attributes.ofOldFile) {
        // The old file's ACL, or none where it had none: a default ACL of the folder may have
        // given the new file one. Where the process may not set it, or the file system keeps
        // none, the new file is narrowed instead; any other failure fails.
        bool kept = attributes.acl.empty()
                        ? ::fremovexattr(fd, aclName) == 0 || NoAcl(errno)
                        : ::fsetxattr(fd, aclName, attributes.acl.data(), attributes.acl.size(), 0) == 0;
        if (!kept && !NotPermitted(errno) && errno != ENOTSUP)
            return AttributesSet::failed;
        if (!kept)
            mode &= ~groupAndOthers;
        AttributesSet owner = SetOwner(fd, attributes, mode);
        if (owner != AttributesSet::set)
            return owner;
    }
    if (::fchmod(fd, mode) == 0 || (ModeRefused(errno) && ModeMayStand(fd, mode)))
        return AttributesSet::set;
    return AttributesSet::failed;
}

bool ModeRefused(int error)
{
#ifdef EFTYPE
    if (error == EFTYPE)
        return true;
#endif
    if (error == EOPNOTSUPP)  // the same value as ENOTSUP on Linux, not everywhere
        return true;
    // EPERM from a file of our own: the file system, not the process, refuses the mode.
    return error == EPERM || error == ENOSYS || error == ENOTSUP;
}

namespace {
mode_t CurrentUmask()
{
    // Read by setting it: the program's writes run on one thread, and nothing else sets it.
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The permissions of a new file under a default ACL (the value of "system.posix_acl_default",
// little-endian: a 4-byte version, then entries of a 2-byte tag, 2-byte permissions and a 4-byte
// id): each class of 0666 narrowed by the ACL's owner, mask (else owning group) and other
// entries, as the kernel makes them; the umask does not count. False when it cannot be read.
bool ModeUnderDefaultAcl(const std::vector<unsigned char>& acl, mode_t& mode)
{
    constexpr unsigned userObject = 0x01, groupObject = 0x04, mask = 0x10, other = 0x20;
    constexpr std::size_t headerSize = 4, entrySize = 8;
    if (acl.size() < headerSize || (acl.size() - headerSize) % entrySize != 0)
        return false;
    unsigned user = 0, group = 0, masked = 0, others = 0;
    bool hasMask = false;
    for (std::size_t at = headerSize; at < acl.size(); at += entrySize) {
        const unsigned tag = acl[at] | acl[at + 1] << 8u;
        const unsigned permissions = (acl[at + 2] | acl[at + 3] << 8u) & 07u;
        if (tag == userObject)
            user = permissions;
        else if (tag == groupObject)
            group = permissions;
        else if (tag == other)
            others = permissions;
        else if (tag == mask) {
            masked = permissions;
            hasMask = true;
        }
    }
    mode = static_cast<mode_t>((user << 6u | (hasMask ? masked : group) << 3u | others) & 0666u);
    return true;
}
}  // namespace

bool NewFileModeIn(int folder, mode_t& mode)
{
    // Through /proc: the folder's descriptor may be one only for lookups (O_PATH). Without
    // /proc (ENOENT) the ACL cannot be looked at, as before there were ACLs.
    std::vector<unsigned char> acl(4096);
    const ssize_t size = ::getxattr(ProcPath(folder).c_str(), "system.posix_acl_default", acl.data(), acl.size());
    if (size < 0 && (NoAcl(errno) || errno == ENOENT)) {
        mode = 0666 & ~CurrentUmask();
        return true;
    }
    acl.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    return size >= 0 && ModeUnderDefaultAcl(acl, mode);
}
