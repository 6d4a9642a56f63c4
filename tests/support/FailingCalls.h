#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Test-only: a system call of the program made to fail as a failing disk, or a folder without
// access, makes it fail; every other call goes to the system as usual. Natively the test
// program's own definitions of the C library's functions stand before the library's; on
// Windows the entries of the test program's import table are pointed at stand-ins.
enum class FailingCall {
    folderRead,      // the next entry of a listing: readdir (EIO), FindNextFileA (ERROR_IO_DEVICE)
    entryExamined,   // fstatat of a name (EIO), POSIX only
    folderOpened,    // openat with O_DIRECTORY (EACCES), CreateFileA with FILE_FLAG_BACKUP_SEMANTICS
                     // (ERROR_ACCESS_DENIED)
    folderExamined,  // GetFileInformationByHandle(Ex) (ERROR_ACCESS_DENIED), Windows only
    fileLength,      // fstat (EIO), GetFileSizeEx (ERROR_IO_DEVICE)
    fileRead,        // pread (EIO), ReadFile (ERROR_IO_DEVICE)
    fileOpened,      // an existing file opened to be read: CreateFileA with OPEN_EXISTING and
                     // GENERIC_READ (ERROR_ACCESS_DENIED), Windows only
    // The calls that make or change files, which the safe writer makes:
    fileMade,         // open(at) with O_CREAT (EIO), CreateFileA with CREATE_NEW (ERROR_ACCESS_DENIED)
    unnamedFileMade,  // openat with O_TMPFILE (EOPNOTSUPP, as where files cannot be made without a
                      // name), POSIX only
    fileLocked,       // flock (EIO), POSIX only
    fileWritten,      // write (ENOSPC), WriteFile (ERROR_DISK_FULL)
    fileFlushed,      // fsync of a file or folder (EIO), FlushFileBuffers (ERROR_IO_DEVICE)
    fileClosed,       // close (EIO), CloseHandle (FALSE, ERROR_IO_DEVICE): the file is closed all the
                      // same, as the system closes it whatever the close reports
    attributesSet,    // fchmod, fchown, fsetxattr, fremovexattr (EIO); SetFileAttributesA
                      // (ERROR_ACCESS_DENIED)
    fileInfoSet,      // SetFileInformationByHandle, of any class (ERROR_ACCESS_DENIED), Windows only
    fileDisposed,     // SetFileInformationByHandle of FileDispositionInfo: a removal through a
                      // handle (ERROR_ACCESS_DENIED), Windows only; fileInfoSet takes it too
    fileLinked,       // linkat (EIO), POSIX only
    fileRenamed,      // renameat (EIO), MoveFileExA (ERROR_ACCESS_DENIED)
    fileReplaced,     // ReplaceFileA (ERROR_UNABLE_TO_MOVE_REPLACEMENT: both files keep their
                      // names), Windows only
    fileDeleted,      // unlinkat of a file (EIO), DeleteFileA (ERROR_ACCESS_DENIED)
    // Every call of the kinds from fileMade to fileDeleted, counted together in the order they
    // come: the writer's steps one after another.
    fileChanged,
};

// A path inside the folder of that name, as pathEnd: "/name/*".
std::string Inside(const std::string& folderName);

// While it lives, the nth call of that kind whose path ends in pathEnd ('/' for a separator,
// "" for any path; Inside for any path inside a folder) fails; nth 0 with andAfter fails every
// one, nth 0 without none. Calls on other paths are not counted. Failures of different kinds
// may live together; a call that more than one may take (fileChanged and its kinds) is taken
// by the one armed first.
struct CallFailure {
    CallFailure(FailingCall call, std::string pathEnd, int nth = 1, bool andAfter = false);
    ~CallFailure();
    CallFailure(const CallFailure&) = delete;
    CallFailure& operator=(const CallFailure&) = delete;
    FailingCall call;
};

// While it lives, just before the nth call of that kind on pathEnd (as for CallFailure), action
// runs, as another program would act at that moment; with fail the call then fails, else it
// goes ahead. The calls that action makes itself pass untouched. One per kind, beside the
// failures of other kinds.
struct BeforeCall {
    BeforeCall(FailingCall call, std::string pathEnd, std::function<void()> action, bool fail = false, int nth = 1);
    ~BeforeCall();
    BeforeCall(const BeforeCall&) = delete;
    BeforeCall& operator=(const BeforeCall&) = delete;
    FailingCall call;
};

// How many calls failed so far, of the kinds that are armed; of one kind.
int FailedCalls();
int FailedCalls(FailingCall call);
// The kinds of the calls that the failure armed as call made fail, in turn (for fileChanged,
// which of its kinds).
std::vector<FailingCall> FailedKinds(FailingCall call);

#ifdef _WIN32
// While it lives, each call that puts a file in another's place is kept as text:
// "ReplaceFileA(replaced, replacement, backup, flags)" or "MoveFileExA(from, to, flags)", flags
// in hex.
struct ReplaceCallsKept {
    ReplaceCallsKept();
    ~ReplaceCallsKept();
    ReplaceCallsKept(const ReplaceCallsKept&) = delete;
    ReplaceCallsKept& operator=(const ReplaceCallsKept&) = delete;
    std::vector<std::string> Calls() const;
};

// While it lives, the file whose path ends in pathEnd is, to every look at its attributes and
// tag through a handle (GetFileInformationByHandle, ...Ex with FileAttributeTagInfo), a reparse
// point of that tag: what Windows answers for one, which wine cannot make.
struct ReparseTagShown {
    ReparseTagShown(std::string pathEnd, unsigned long tag);
    ~ReparseTagShown();
    ReparseTagShown(const ReparseTagShown&) = delete;
    ReparseTagShown& operator=(const ReparseTagShown&) = delete;
};
#endif

// While it lives, with named, files are made only under a name, as on a file system that makes
// none without (POSIX: openat with O_TMPFILE is refused); without named, nothing changes.
struct OnlyNamedFiles {
    explicit OnlyNamedFiles(bool named)
    {
        if (named)
            refusal.emplace(FailingCall::unnamedFileMade, "", 0, true);
    }
    std::optional<CallFailure> refusal;
};
