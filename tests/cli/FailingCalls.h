#pragma once

#include <string>

// Test-only: a system call of the tool made to fail as a failing disk, or a folder without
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
    // Windows only, the writer's calls:
    fileWritten,     // WriteFile (ERROR_DISK_FULL)
    fileInfoSet,     // SetFileInformationByHandle, of any class (ERROR_ACCESS_DENIED)
    attributesSet,   // SetFileAttributesA (ERROR_ACCESS_DENIED)
    fileDeleted,     // DeleteFileA (ERROR_ACCESS_DENIED)
};

// While it lives, the nth call of that kind whose path ends in pathEnd ('/' for a separator,
// "" for any path) fails; nth 0 with andAfter fails every one. Calls on other paths are not
// counted. Failures of different kinds may live together.
struct CallFailure {
    CallFailure(FailingCall call, std::string pathEnd, int nth = 1, bool andAfter = false);
    ~CallFailure();
    CallFailure(const CallFailure&) = delete;
    CallFailure& operator=(const CallFailure&) = delete;
    FailingCall call;
};

// How many calls failed so far, of the kinds that are armed; of one kind.
int FailedCalls();
int FailedCalls(FailingCall call);
