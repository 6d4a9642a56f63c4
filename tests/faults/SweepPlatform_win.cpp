// The Windows part of the sweep's plan: the functions that fault_injection.dll fails, with the
// errors Windows documents for them.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <random>

#include "SweepPlan.h"

// ERROR_FILE_NOT_FOUND from a lookup would be taken for "nothing there", ERROR_NO_MORE_FILES
// for the end of a listing, ERROR_LOCK_VIOLATION for a lock held. ERROR_ALREADY_EXISTS from
// CreateDirectoryA stays: taken for "the name is taken", it must still end well. "removal"
// and "disposition", which stand for other functions' calls, are not swept on their own.
std::vector<std::string> ErrorsFor(const std::string& function, bool full)
{
    static const std::map<std::string, std::vector<std::string>> errors = {
        {"CreateFileA", {"ERROR_ACCESS_DENIED", "ERROR_SHARING_VIOLATION", "ERROR_TOO_MANY_OPEN_FILES"}},
        {"ReadFile", {"ERROR_IO_DEVICE", "ERROR_CRC"}},
        {"WriteFile", {"ERROR_DISK_FULL", "ERROR_IO_DEVICE", "ERROR_HANDLE_DISK_FULL"}},
        {"FlushFileBuffers", {"ERROR_IO_DEVICE", "ERROR_DISK_FULL"}},
        {"CloseHandle", {"ERROR_IO_DEVICE"}},
        {"MoveFileExA", {"ERROR_ACCESS_DENIED", "ERROR_SHARING_VIOLATION", "ERROR_DISK_FULL"}},
        {"ReplaceFileA",
         {"ERROR_UNABLE_TO_MOVE_REPLACEMENT_2", "ERROR_UNABLE_TO_MOVE_REPLACEMENT", "ERROR_UNABLE_TO_REMOVE_REPLACED",
          "ERROR_SHARING_VIOLATION", "ERROR_ACCESS_DENIED"}},
        {"DeleteFileA", {"ERROR_ACCESS_DENIED", "ERROR_SHARING_VIOLATION"}},
        {"CreateDirectoryA", {"ERROR_ACCESS_DENIED", "ERROR_DISK_FULL", "ERROR_ALREADY_EXISTS"}},
        {"RemoveDirectoryA", {"ERROR_ACCESS_DENIED", "ERROR_DIR_NOT_EMPTY"}},
        {"GetFileAttributesA", {"ERROR_ACCESS_DENIED", "ERROR_IO_DEVICE"}},
        {"GetFileAttributesExA", {"ERROR_ACCESS_DENIED", "ERROR_IO_DEVICE"}},
        {"SetFileAttributesA", {"ERROR_ACCESS_DENIED", "ERROR_IO_DEVICE"}},
        {"GetFileInformationByHandle", {"ERROR_ACCESS_DENIED", "ERROR_IO_DEVICE"}},
        {"GetFileInformationByHandleEx", {"ERROR_ACCESS_DENIED", "ERROR_IO_DEVICE"}},
        {"SetFileInformationByHandle", {"ERROR_ACCESS_DENIED", "ERROR_SHARING_VIOLATION", "ERROR_DISK_FULL"}},
        {"GetFileSizeEx", {"ERROR_IO_DEVICE", "ERROR_ACCESS_DENIED"}},
        {"GetFileType", {"ERROR_IO_DEVICE"}},
        {"FindFirstFileA", {"ERROR_ACCESS_DENIED", "ERROR_IO_DEVICE"}},
        {"FindNextFileA", {"ERROR_IO_DEVICE", "ERROR_ACCESS_DENIED"}},
        {"FindClose", {"ERROR_IO_DEVICE"}},
        {"LockFileEx", {"ERROR_IO_DEVICE"}},
        {"malloc", {"ENOMEM"}},
    };
    auto found = errors.find(function);
    if (found == errors.end())
        return {};
    std::vector<std::string> chosen = found->second;
    if (!full)
        chosen.resize(1);
    return chosen;
}

std::vector<Fault> TransferFaults(const std::string& function, unsigned long call)
{
    if (function != "ReadFile" && function != "WriteFile")
        return {};
    return {Fault{function, call, false, "half"}, Fault{function, call, true, "half"}};
}

// Removals through a handle that keep failing must be made good by name; removals that keep
// failing every way may leave a file with the writer's mark.
std::vector<Fault> RemovalFailures()
{
    return {Fault{"disposition", 1, true, "ERROR_ACCESS_DENIED"}, Fault{"removal", 1, true, "ERROR_ACCESS_DENIED"}};
}

// A removal of the writer's file that it no longer holds needs the name opened (CreateFileA)
// and the file it leads to identified (GetFileInformationByHandle): where one of these fails for
// good, as where every removal does, the file may stay, with its mark.
bool StopsRemovals(const Fault& fault)
{
    return fault.from && (fault.function == "removal" || fault.function == "CreateFileA" ||
                          fault.function == "GetFileInformationByHandle");
}

std::vector<std::string> FunctionsAlwaysCalled()
{
    return {"malloc", "CloseHandle", "CreateFileA", "ReadFile"};
}

// A run under wine costs some 0.2 s: the first two calls, one between, and the last; with
// removals failing, the first and the last.
Sample BoundedSample()
{
    return Sample{2, 1, 1, 0};
}

std::string WorkRoot()
{
    std::random_device random;
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("tamsel-sweep-" + std::to_string(random()));
    std::filesystem::create_directories(root);
    return root.string();
}
