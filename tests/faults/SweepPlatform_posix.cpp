// The POSIX part of the sweep's plan: the C library's functions that FaultInjection.c fails.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "SweepPlan.h"

// ENOENT from a stat would be taken for "no old file", EWOULDBLOCK from a lock for a lock held,
// EPERM from fchown for an owner that is given up, as documented, ENOTSUP from reading an ACL
// for a file system that has none. EEXIST from a link or mkdir stays: taken for "the name is
// taken", it must still end well. EACCES and EPERM where the old file's ACL is read or the new
// one's set stay: the new file then has no group or other bits, which the checks accept.
std::vector<std::string> ErrorsFor(const std::string& function, bool full)
{
    static const std::map<std::string, std::vector<std::string>> errors = {
        {"open", {"EIO", "EACCES", "EMFILE"}},     {"openat", {"EIO", "EACCES", "EMFILE"}},
        {"opendir", {"EIO", "EACCES", "EMFILE"}},  {"fdopendir", {"EIO", "ENOMEM"}},
        {"fstat", {"EIO", "EACCES", "ENOMEM"}},    {"fstatat", {"EIO", "EACCES", "ENOMEM"}},
        {"stat", {"EIO", "EACCES", "ENOMEM"}},     {"lstat", {"EIO", "EACCES", "ENOMEM"}},
        {"write", {"EIO", "ENOSPC", "EDQUOT"}},    {"pwrite", {"EIO", "ENOSPC", "EDQUOT"}},
        {"flock", {"EIO", "ENOLCK"}},              {"fchmod", {"EIO", "EPERM"}},
        {"fchown", {"EIO"}},                       {"fsync", {"EIO", "ENOSPC"}},
        {"fdatasync", {"EIO", "ENOSPC"}},          {"syncfs", {"EIO", "ENOSPC"}},
        {"linkat", {"EIO", "EEXIST", "EPERM"}},    {"renameat", {"EIO", "EACCES"}},
        {"unlinkat", {"EIO", "EACCES"}},           {"mkdirat", {"EIO", "EEXIST", "EACCES"}},
        {"readlink", {"EIO", "EACCES"}},           {"access", {"EACCES", "ENOENT"}},
        {"readlinkat", {"EIO", "EACCES"}},         {"mkdir", {"EIO", "EACCES"}},
        {"fgetxattr", {"EIO", "EACCES"}},          {"fsetxattr", {"EIO", "ENOSPC", "EPERM"}},
        {"fremovexattr", {"EIO", "EPERM"}},        {"flistxattr", {"EIO", "ENOTSUP"}},
        {"dup", {"EMFILE"}},
        {"fcntl", {"EMFILE", "EIO"}},              {"malloc", {"ENOMEM"}},
    };
    auto found = errors.find(function);
    std::vector<std::string> chosen = found == errors.end() ? std::vector<std::string>{"EIO"} : found->second;
    if (!full)
        chosen.resize(1);
    return chosen;
}

std::vector<Fault> TransferFaults(const std::string& function, unsigned long call)
{
    if (function != "read" && function != "pread" && function != "write" && function != "pwrite")
        return {};
    return {Fault{function, call, false, "half"}, Fault{function, call, true, "half"},
            Fault{function, call, false, "EINTR"}};
}

std::vector<Fault> RemovalFailures()
{
    return {Fault{"unlinkat", 1, true, "EIO"}};
}

// A removal of the writer's own file needs the name looked at (fstatat) and removed (unlinkat),
// and a named file must have been looked at (fstat) to be known as its own.
bool StopsRemovals(const Fault& fault)
{
    return fault.from && (fault.function == "fstat" || fault.function == "fstatat" || fault.function == "unlinkat");
}

std::vector<std::string> FunctionsAlwaysCalled()
{
    return {"malloc", "close", "fstat", "pread"};
}

Sample BoundedSample()
{
    return Sample{10, 3, 10, 3};
}

std::string WorkRoot()
{
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/tamsel-sweep-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no work folder in " + base);
    return pattern;
}
