// The C library's functions, as the tool calls them, defined again in the test program: the
// program's own definitions stand before the library's. Each passes the call on to the
// library's, unless it is the one to fail.

#include <cerrno>
#include <cstdarg>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FailingCallsDetail.h"

namespace {
template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Reads the link of the descriptor under /proc/self/fd, which readlink does not terminate, hence
// the explicit length; on failure the empty path matches only an empty ending.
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
    // The mode is read only when O_CREAT or O_TMPFILE is set, as only then is one passed;
    // otherwise 0 is forwarded, and the library ignores it.
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

// AT_FDCWD leaves the name as the tool gave it, so a relative name is matched by its ending as
// written; otherwise the name is joined to its folder's path.
std::string PathIn(int folder, const char* name)
{
    return folder == AT_FDCWD ? std::string(name) : PathOfDescriptor(folder) + "/" + name;
}
}  // namespace

namespace failing {
// Nothing to put in place: the definitions below already stand before the library's when the
// program is linked.
void Install()
{
}
}  // namespace failing

extern "C" {
struct dirent* readdir(DIR* listing)
{
    // Looked up once, on the first call, and kept for every later one.
    static auto next = Next<struct dirent* (*)(DIR*)>("readdir");
    // The armed check comes first, so no path is read from /proc while nothing is armed.
    if (!failing::armed.empty() && failing::Fails(FailingCall::folderRead, PathOfDescriptor(::dirfd(listing)))) {
        errno = EIO;
        return nullptr;
    }
    return next(listing);
}

int fstatat(int folder, const char* name, struct stat* info, int flags) noexcept
{
    static auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    if (!failing::armed.empty() && failing::Fails(FailingCall::entryExamined, PathIn(folder, name))) {
        errno = EIO;
        return -1;
    }
    return next(folder, name, info, flags);
}

int fstat(int fd, struct stat* info) noexcept
{
    static auto next = Next<int (*)(int, struct stat*)>("fstat");
    if (!failing::armed.empty() && failing::Fails(FailingCall::fileLength, PathOfDescriptor(fd))) {
        errno = EIO;
        return -1;
    }
    return next(fd, info);
}

int open(const char* path, int flags, ...)
{
    static auto next = Next<int (*)(const char*, int, ...)>("open");
    std::va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    // Only opens of a folder count as folderOpened; every other open goes on, with the mode
    // forwarded either way.
    if (!failing::armed.empty() && (flags & O_DIRECTORY) && failing::Fails(FailingCall::folderOpened, path)) {
        errno = EACCES;
        return -1;
    }
    return next(path, flags, mode);
}

int openat(int folder, const char* name, int flags, ...)
{
    static auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    std::va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    if (!failing::armed.empty() && (flags & O_DIRECTORY) &&
        failing::Fails(FailingCall::folderOpened, PathIn(folder, name))) {
        errno = EACCES;
        return -1;
    }
    return next(folder, name, flags, mode);
}
}
