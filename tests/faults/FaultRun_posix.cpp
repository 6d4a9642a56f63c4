/*
 * Starts viv in a forked child with the fault library preloaded through LD_PRELOAD. The child's
 * output goes to files in its slot, and it runs in slot + "/work". WaitForOne then reaps one child
 * and turns its wait status, stderr file and trace file into a RunOutcome. Take, LinkTree and
 * RestoreItem record and rebuild file trees, keeping mode, owner and the access ACL. LinkTree
 * hard-links regular files instead of copying them.
 */
#include "FaultRun.h"
#include "FaultRunDetail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "TemporaryName.h"

extern char** environ;

namespace {
// The child arms this alarm before execve. A pending alarm survives exec, so a run that outlasts
// it is ended by SIGALRM unless it handles that signal. Neither StartRun nor WaitForOne keeps a
// timer.
constexpr unsigned secondsAllowed = 20;

// The access ACL of the file at path, "" when it has none.
std::string AclOf(const std::string& path)
{
    char value[1024];
    // lgetxattr does not follow symlinks. Any result of 0 or less reads as "": no ACL, an
    // unsupported file system, or a value over 1024 bytes, which makes the call fail.
    ssize_t size = ::lgetxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
    return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
}

std::string ReadFile(const std::string& path)
{
    std::string bytes;
    // A file that cannot be opened reads as "". A read error ends the loop and keeps the bytes
    // read so far.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return bytes;
}

// The environment of a run: ours, with the library preloaded and configured.
std::vector<std::string> Environment(const RunRequest& request, const std::string& slot)
{
    std::vector<std::string> environment;
    // The 12-byte prefix also catches TAMSEL_FAULT_TRACE and any other TAMSEL_FAULT* variable.
    // Because inherited settings and any LD_PRELOAD are dropped, the values added below are the
    // only ones.
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "TAMSEL_FAULT", 12) != 0 && std::strncmp(*variable, "LD_PRELOAD=", 11) != 0)
            environment.emplace_back(*variable);
    environment.push_back(std::string("LD_PRELOAD=") + FAULT_LIBRARY);
    environment.push_back("TAMSEL_FAULT_TRACE=" + slot + "/trace");
    // With no faults the variable is left out, so the run is only traced, as a counting run needs.
    if (!request.faults.empty())
        environment.push_back("TAMSEL_FAULT=" + Describe(request.faults));
    if (request.namedTemporaryFiles)
        environment.push_back("TAMSEL_FAULT_NO_TMPFILE=1");
    return environment;
}

// The pointers point into the strings of texts, so texts must outlive them and stay unchanged. The
// final nullptr ends the array, as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

RunOutcome Collect(const std::string& slot, int waitStatus)
{
    RunOutcome outcome;
    outcome.exited = WIFEXITED(waitStatus);
    // Status holds the exit code when the child exited and the signal number otherwise. Ending
    // relies on exited to tell the two apart.
    outcome.status = outcome.exited ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
    outcome.err = ReadFile(slot + "/err");
    ReadTrace(ReadFile(slot + "/trace"), outcome);
    return outcome;
}
}  // namespace

std::string Ending(const RunOutcome& outcome)
{
    return (outcome.exited ? "exit status " : "ended by signal ") + std::to_string(outcome.status);
}

RunningProcess StartRun(const RunRequest& request, const std::string& slot)
{
    // Every string and pointer array is built before fork, so the child only opens, duplicates,
    // changes folder and execs.
    std::vector<std::string> arguments{VIV_PROGRAM};
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    std::vector<std::string> environment = Environment(request, slot);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const std::string work = slot + "/work";
    const std::string out = slot + "/out";
    const std::string err = slot + "/err";
    pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // O_TRUNC makes sure nothing from an earlier run in the same slot stays in out or err.
        int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Any failed step of the setup exits with 126. Because execve returns only on failure, 127
        // means viv could not be executed. Both arrive as ordinary exits.
        if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 || ::chdir(work.c_str()) != 0)
            ::_exit(126);
        ::close(outFd);
        ::close(errFd);
        ::alarm(secondsAllowed);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Started stays 0 because the alarm limits the run's time.
    return RunningProcess{child, slot, 0};
}


// Each run ends itself when its time is up (alarm). One run alone is waited for by its id: a
// run made while others go on (RunNow, from RunAll's done) must not take their ending.
std::pair<std::size_t, RunOutcome> WaitForOne(const std::vector<RunningProcess>& running)
{
    int waitStatus = 0;
    // When only one run is going, waitpid waits for that pid alone. Otherwise -1 takes any child.
    // A result that matches no run, such as -1, falls through to the throw.
    pid_t ended = ::waitpid(running.size() == 1 ? static_cast<pid_t>(running[0].id) : -1, &waitStatus, 0);
    for (std::size_t i = 0; i < running.size(); ++i)
        if (ended > 0 && running[i].id == ended)
            return {i, Collect(running[i].slot, waitStatus)};
    throw std::runtime_error("waitpid failed");
}

std::string Describe(const Item& item)
{
    if (item.type == 0)
        return "absent";
    char mode[8];
    // For example, mode 0644 gives "0644". ACL size is given in bytes only.
    std::snprintf(mode, sizeof mode, "%04o", item.mode);
    return DescribeKind(item) + ", mode " + mode + ", owner " + std::to_string(item.owner) + ":" +
           std::to_string(item.group) +
           (item.acl.empty() ? "" : ", with an ACL of " + std::to_string(item.acl.size()) + " bytes");
}

bool CarriesWritersMark(const std::string& path, const Item& item)
{
    // A file carries the mark only when it is a regular file, its mode is exactly 01600, it is
    // owned by the effective user and it has a temporary name.
    return item.type == 'f' && item.mode == 01600 && item.owner == ::geteuid() &&
           IsTemporaryName(std::filesystem::path(path).filename().string());
}

Snapshot Take(const std::string& root)
{
    Snapshot snapshot;
    // symlink_status lets a dangling symlink at root count as present. A root that is missing
    // gives an empty snapshot.
    if (!std::filesystem::exists(std::filesystem::symlink_status(root)))
        return snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat info;
        // Entries that vanish before lstat are skipped. lstat means symlinks are recorded as links
        // and never followed.
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        Item item;
        // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
        item.mode = info.st_mode & 07777;
        item.owner = info.st_uid;
        item.group = info.st_gid;
        if (S_ISREG(info.st_mode)) {
            item.type = 'f';
            item.content = ReadFile(path);
            item.acl = AclOf(path);
        } else if (S_ISDIR(info.st_mode)) {
            item.type = 'd';
        } else if (S_ISLNK(info.st_mode)) {
            item.type = 'l';
            item.content = std::filesystem::read_symlink(entry.path()).string();
        } else {
            item.type = 'o';
        }
        // Keys are relative generic paths: root/d/f becomes "d/f".
        snapshot[entry.path().lexically_relative(root).generic_string()] = item;
    }
    return snapshot;
}

void RemoveTree(const std::string& path)
{
    std::error_code ignored;
    // Errors are ignored, so removing a missing path does nothing.
    std::filesystem::remove_all(path, ignored);
}

namespace {
void MakeLike(const std::string& source, const std::string& target)
{
    struct stat info;
    bool made = ::lstat(source.c_str(), &info) == 0;
    // Folders are made anew with the source's mode and owner. Symlinks get the same target.
    // Anything else is hard-linked, so it shares content, mode, owner and ACL with the source.
    if (made && S_ISDIR(info.st_mode))
        made = ::mkdir(target.c_str(), info.st_mode & 07777) == 0 && ::lchown(target.c_str(), info.st_uid, info.st_gid) == 0;
    else if (made && S_ISLNK(info.st_mode))
        made = ::symlink(std::filesystem::read_symlink(source).c_str(), target.c_str()) == 0;
    else if (made)
        made = ::link(source.c_str(), target.c_str()) == 0;
    if (!made)
        throw std::runtime_error("cannot make " + target);
}
}  // namespace

void LinkTree(const std::string& from, const std::string& to)
{
    // The recursive iterator lists a folder before its contents, so each parent exists before its
    // children are made. The folder to must already exist.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(from))
        MakeLike(entry.path().string(), to + "/" + entry.path().lexically_relative(from).string());
}

void RestoreItem(const std::string& from, const std::string& to, const std::string& relative)
{
    const std::string target = to + "/" + relative;
    struct stat info;
    // A folder that exists where the source is also a folder is kept as it is. Any other existing
    // item is removed and remade. A missing source makes MakeLike throw.
    if (::lstat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode) && ::lstat((from + "/" + relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return;
        RemoveTree(target);
    }
    MakeLike(from + "/" + relative, target);
}
