#pragma once

#include <sys/stat.h>

#include <string>

#include "FileSystem.h"

// The POSIX face of the file layer, for its own files and for platform code above it (viv's
// walk of folders): the descriptor of an open file or folder, and what a stat tells of a file.
inline int Descriptor(const NativeFile& file)
{
    return static_cast<int>(file.handle);
}

inline int Descriptor(const NativeFolder& folder)
{
    return static_cast<int>(folder.handle);
}

inline void Adopt(NativeFile& file, int fd)
{
    file = NativeFile();
    file.handle = fd;
}

inline bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

inline FileIdentity IdentityOf(const struct stat& info)
{
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The path that leads to an open descriptor's file or folder, which needs no privilege.
inline std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

inline FileVersion VersionOf(const struct stat& info)
{
    return FileVersion{IdentityOf(info), static_cast<std::uint64_t>(info.st_size),
                       static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}
