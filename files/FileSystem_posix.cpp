#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "FileSystemDetail.h"
#include "FileSystemPosix.h"

namespace {
#ifdef O_PATH
// Enough to look names up and make files in a folder, even in one that may not be listed.
constexpr int folderAccess = O_PATH;
#else
constexpr int folderAccess = O_RDONLY;
#endif
constexpr int maxLinkHops = 40;

void Adopt(NativeFolder& folder, int fd, std::string path)
{
    folder = NativeFolder();
    folder.handle = fd;
    folder.path = std::move(path);
}

// The folder at path, which may be relative to base; links on the way are followed by the
// kernel, under its own rules.
bool OpenFolderAt(const NativeFolder& base, const std::string& path, NativeFolder& folder)
{
    int fd = ::openat(Descriptor(base), path.empty() ? "." : path.c_str(), folderAccess | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Adopt(folder, fd, path.starts_with('/') ? path : base.path + path);
    return true;
}

// The text of the link name in folder.
bool ReadLinkIn(const NativeFolder& folder, const std::string& name, std::string& text)
{
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = ::readlinkat(Descriptor(folder), name.c_str(), buffer.data(), buffer.size());
        if (length <= 0)
            return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The kernel's rule (fs.protected_symlinks), applied whatever the setting: in a folder that is
// sticky and writable by others (/tmp), a link is followed only when it belongs to the caller
// or to the folder's owner; otherwise another user could make the caller overwrite any file
// the caller may write.
bool MayFollowLink(const NativeFolder& folder, const struct stat& link)
{
    if (link.st_uid == ::geteuid())
        return true;
    struct stat info;
    if (::fstat(Descriptor(folder), &info) != 0)
        return false;
    return (info.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) || info.st_uid == link.st_uid;
}
}  // namespace

void CloseNativeQuietly(NativeFile& file)
{
    ::close(Descriptor(file));
    file.handle = -1;
}

void CloseFolderQuietly(NativeFolder& folder)
{
    ::close(Descriptor(folder));
    folder.handle = -1;
}

namespace {
bool OpenForReadingAt(int folder, const char* path, NativeFile& file)
{
    // Looked at before it is opened, so that no device is opened at all; opened without
    // blocking, so that a FIFO put in its place meanwhile cannot hold the process.
    struct stat info;
    if (::fstatat(folder, path, &info, 0) != 0 || !S_ISREG(info.st_mode))
        return false;
    int fd = ::openat(folder, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return false;
    }
    Adopt(file, fd);
    return true;
}
}  // namespace

bool OpenForReading(const std::string& path, NativeFile& file)
{
    return OpenForReadingAt(AT_FDCWD, path.c_str(), file);
}

bool OpenForReadingIn(const NativeFolder& folder, const std::string& name, NativeFile& file)
{
    return OpenForReadingAt(Descriptor(folder), name.c_str(), file);
}

bool GetFileLength(const NativeFile& file, std::uint64_t& length)
{
    struct stat info;
    if (::fstat(Descriptor(file), &info) != 0 || info.st_size < 0)
        return false;
    length = static_cast<std::uint64_t>(info.st_size);
    return true;
}

std::size_t ReadNativeAt(const NativeFile& file, std::uint64_t offset, void* buffer, std::size_t count)
{
    for (;;) {
        ssize_t got = ::pread(Descriptor(file), buffer, count, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return 0;
    }
}

bool OpenFolder(const std::string& path, NativeFolder& folder)
{
    int fd = ::open(path.empty() ? "." : path.c_str(), folderAccess | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Adopt(folder, fd, FolderPrefix(path));
    return true;
}

FolderOpening OpenSubfolder(const NativeFolder& parent, std::string_view name, NativeFolder& child)
{
    const std::string text(name);
    bool made = false;
    for (int round = 0; round < 2; ++round) {
        int fd = ::openat(Descriptor(parent), text.c_str(), folderAccess | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            Adopt(child, fd, parent.path + text + "/");
            return made ? FolderOpening::created : FolderOpening::opened;
        }
        if (errno == ENOENT && round == 0) {
            made = ::mkdirat(Descriptor(parent), text.c_str(), 0777) == 0;
            if (!made && errno != EEXIST)
                return FolderOpening::failed;
            continue;
        }
        // Something stands at the name, made now or before: what it is decides the answer.
        struct stat info;
        if (::fstatat(Descriptor(parent), text.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? FolderOpening::failed : FolderOpening::notOpened;
        if (S_ISLNK(info.st_mode))
            return FolderOpening::link;
        return S_ISDIR(info.st_mode) ? FolderOpening::notOpened : FolderOpening::notFolder;
    }
    return FolderOpening::failed;
}

bool OpenFolderOfTarget(const std::string& targetPath, NativeFolder& folder, std::string& name)
{
    name = BaseNamePart(targetPath);
    if (name.empty() || !OpenFolder(FolderPart(targetPath), folder))
        return false;
    // Each link is read and looked at from the open folder that holds it.
    for (int hop = 0;; ++hop) {
        struct stat info;
        if (::fstatat(Descriptor(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT && hop == 0;  // a new file, but never where a link points to nothing
        if (!S_ISLNK(info.st_mode))
            return true;
        std::string text;
        if (hop == maxLinkHops || !MayFollowLink(folder, info) || !ReadLinkIn(folder, name, text))
            return false;
        name = BaseNamePart(text);
        NativeFolder next;
        if (name.empty() || !OpenFolderAt(folder, FolderPart(text), next))
            return false;
        folder = std::move(next);
    }
}

TargetState CheckTarget(const NativeFolder& folder, const std::string& name)
{
    struct stat info;
    if (::fstatat(Descriptor(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TargetState::absent : TargetState::failed;
    if (!S_ISREG(info.st_mode))
        return TargetState::notFile;
    if (::faccessat(Descriptor(folder), name.c_str(), W_OK, AT_EACCESS) == 0)
        return TargetState::writable;
    // EPERM: an immutable file; EROFS: a file system mounted read-only.
    return errno == EACCES || errno == EPERM || errno == EROFS ? TargetState::readOnly : TargetState::failed;
}

bool FillRandom(void* bytes, std::size_t count)
{
    // getentropy gives at most 256 bytes a call; it does not fail with EINTR.
    auto* next = static_cast<unsigned char*>(bytes);
    for (std::size_t part = 0; count > 0; next += part, count -= part) {
        part = count < 256 ? count : 256;
        if (::getentropy(next, part) != 0)
            return false;
    }
    return true;
}
