// The C library's functions, as the program calls them, defined again in the test program: the
// program's own definitions stand before the library's. Each passes the call on to the
// library's, unless it is the one to fail.

#include <cerrno>
#include <cstdarg>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "FailingCallsDetail.h"

namespace {
// Finds the next definition of name after this one in the search order, which is the C library's.
// Each wrapper looks it up once, on its first call, into a function-local static.
template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Reads the path that a descriptor refers to from its /proc/self/fd link. If the link cannot be
// read, the path is empty, and an empty path matches only an empty pathEnd.
std::string PathOfDescriptor(int fd)
{
    char path[4096];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// The mode that open and openat take only when they may make a file.
mode_t ModeArgument(int flags, std::va_list arguments)
{
    // The mode argument is read only when O_CREAT or O_TMPFILE is set. Otherwise the caller passed
    // no third argument to read, and 0 is passed on.
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

std::string PathIn(int folder, const char* name)
{
    // AT_FDCWD keeps the name as given, relative or not. Any other folder descriptor has its
    // resolved path joined to the name with '/'.
    return folder == AT_FDCWD ? std::string(name) : PathOfDescriptor(folder) + "/" + name;
}

// Whether this call of that kind, on the file fd, fails; if so, with error in errno.
bool FailsOn(FailingCall call, int fd, int error)
{
    // Watching is asked first, so the /proc lookup is made only while something is armed and no
    // BeforeCall action is running.
    if (!failing::Watching() || !failing::Fails(call, PathOfDescriptor(fd)))
        return false;
    errno = error;
    return true;
}

bool FailsAt(FailingCall call, int folder, const char* name, int error)
{
    if (!failing::Watching() || !failing::Fails(call, PathIn(folder, name)))
        return false;
    errno = error;
    return true;
}

// The kind of failure an open with these flags can meet, if any.
bool OpenFails(int folder, const char* path, int flags)
{
    // O_TMPFILE includes the O_DIRECTORY bit, so it is tested first and in full. Otherwise an open
    // for an unnamed file would be counted as folderOpened.
    if ((flags & O_TMPFILE) == O_TMPFILE)
        return FailsAt(FailingCall::unnamedFileMade, folder, path, EOPNOTSUPP);
    if (flags & O_DIRECTORY)
        return FailsAt(FailingCall::folderOpened, folder, path, EACCES);
    // An open without O_CREAT, O_DIRECTORY or O_TMPFILE is never counted or failed.
    return (flags & O_CREAT) && FailsAt(FailingCall::fileMade, folder, path, EIO);
}
}  // namespace

namespace failing {
// Nothing needs putting in place here, because the definitions in this file already take the
// program's calls once it is linked.
void Install()
{
}
}  // namespace failing

extern "C" {
struct dirent* readdir(DIR* listing)
{
    static auto next = Next<struct dirent* (*)(DIR*)>("readdir");
    // The listing's path is learned through its descriptor. A struck readdir returns null with
    // errno set, which a caller reads as an error rather than the end of the listing.
    if (FailsOn(FailingCall::folderRead, ::dirfd(listing), EIO))
        return nullptr;
    return next(listing);
}

int fstatat(int folder, const char* name, struct stat* info, int flags) noexcept
{
    static auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    if (FailsAt(FailingCall::entryExamined, folder, name, EIO))
        return -1;
    return next(folder, name, info, flags);
}

int fstat(int fd, struct stat* info) noexcept
{
    static auto next = Next<int (*)(int, struct stat*)>("fstat");
    if (FailsOn(FailingCall::fileLength, fd, EIO))
        return -1;
    return next(fd, info);
}

int open(const char* path, int flags, ...)
{
    static auto next = Next<int (*)(const char*, int, ...)>("open");
    std::va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    if (OpenFails(AT_FDCWD, path, flags))
        return -1;
    // The mode is always passed on; it is 0 when the flags do not use it.
    return next(path, flags, mode);
}

int openat(int folder, const char* name, int flags, ...)
{
    static auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    std::va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    if (OpenFails(folder, name, flags))
        return -1;
    return next(folder, name, flags, mode);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    static auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (FailsOn(FailingCall::fileRead, fd, EIO))
        return -1;
    return next(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* bytes, size_t count)
{
    static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (FailsOn(FailingCall::fileWritten, fd, ENOSPC))
        return -1;
    return next(fd, bytes, count);
}

int flock(int fd, int operation) noexcept
{
    static auto next = Next<int (*)(int, int)>("flock");
    if (FailsOn(FailingCall::fileLocked, fd, EIO))
        return -1;
    return next(fd, operation);
}

int fsync(int fd)
{
    static auto next = Next<int (*)(int)>("fsync");
    if (FailsOn(FailingCall::fileFlushed, fd, EIO))
        return -1;
    return next(fd);
}

int close(int fd)
{
    static auto next = Next<int (*)(int)>("close");
    // The path is learned before the descriptor is closed, because it cannot be learned
    // afterwards. The descriptor is then closed even when the failure strikes.
    const bool fails = FailsOn(FailingCall::fileClosed, fd, EIO);
    const int result = next(fd);
    if (fails) {
        errno = EIO;
        return -1;
    }
    return result;
}

int fchmod(int fd, mode_t mode) noexcept
{
    static auto next = Next<int (*)(int, mode_t)>("fchmod");
    if (FailsOn(FailingCall::attributesSet, fd, EIO))
        return -1;
    return next(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) noexcept
{
    static auto next = Next<int (*)(int, uid_t, gid_t)>("fchown");
    if (FailsOn(FailingCall::attributesSet, fd, EIO))
        return -1;
    return next(fd, owner, group);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept
{
    static auto next = Next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
    if (FailsOn(FailingCall::attributesSet, fd, EIO))
        return -1;
    return next(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) noexcept
{
    static auto next = Next<int (*)(int, const char*)>("fremovexattr");
    if (FailsOn(FailingCall::attributesSet, fd, EIO))
        return -1;
    return next(fd, name);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    static auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    // The failure matches on the destination, the name the new link is made under.
    if (FailsAt(FailingCall::fileLinked, toFolder, to, EIO))
        return -1;
    return next(fromFolder, from, toFolder, to, flags);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    static auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    if (FailsAt(FailingCall::fileRenamed, toFolder, to, EIO))
        return -1;
    return next(fromFolder, from, toFolder, to);
}

int unlinkat(int folder, const char* name, int flags) noexcept
{
    static auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    // Removing a folder, with AT_REMOVEDIR, is never counted or failed.
    if (!(flags & AT_REMOVEDIR) && FailsAt(FailingCall::fileDeleted, folder, name, EIO))
        return -1;
    return next(folder, name, flags);
}
}
