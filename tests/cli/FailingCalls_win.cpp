// Stand-ins for the file functions the test program imports from kernel32: the entries of its
// own import table, through which the tool's code (linked into it) calls them, are pointed at
// these. Each passes the call on to Windows, unless it is the one to fail.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <map>

#include "FailingCallsDetail.h"
#include "ImportTable_win.h"

namespace {
decltype(&::FindFirstFileA) nextFindFirstFileA;
decltype(&::FindNextFileA) nextFindNextFileA;
decltype(&::CreateFileA) nextCreateFileA;
decltype(&::GetFileInformationByHandle) nextGetFileInformationByHandle;
decltype(&::GetFileInformationByHandleEx) nextGetFileInformationByHandleEx;
decltype(&::GetFileSizeEx) nextGetFileSizeEx;
decltype(&::WriteFile) nextWriteFile;
decltype(&::SetFileInformationByHandle) nextSetFileInformationByHandle;
decltype(&::SetFileAttributesA) nextSetFileAttributesA;
decltype(&::DeleteFileA) nextDeleteFileA;

// Asks Windows for the final path of the handle's file; matching by ending makes the prefix of
// such paths harmless. An empty string when the call fails or the path does not fit, and that
// matches only an empty ending.
std::string PathOfHandle(HANDLE handle)
{
    char path[MAX_PATH * 4];
    DWORD length = ::GetFinalPathNameByHandleA(handle, path, sizeof path, FILE_NAME_NORMALIZED);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

// The folder of each search, as its handle has no path to ask for.
std::map<HANDLE, std::string> searches;

// Passes the search on untouched and records the folder part of its pattern, everything before the
// last separator, so that FindNextFileA on that handle can be matched by path: for C:\out\* it
// keeps C:\out.
HANDLE WINAPI FailingFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA item)
{
    HANDLE search = nextFindFirstFileA(pattern, item);
    if (search != INVALID_HANDLE_VALUE) {
        std::string folder = pattern;
        searches[search] = folder.substr(0, folder.find_last_of("\\/"));
    }
    return search;
}

// Whether this call of that kind, on the file that handle holds, is one to fail; if so, with
// error. Learns the path only while something is armed.
bool FailsOn(FailingCall call, HANDLE handle, DWORD error)
{
    if (failing::armed.empty() || !failing::Fails(call, PathOfHandle(handle)))
        return false;
    ::SetLastError(error);
    return true;
}

// Like FailsOn, for calls that name a path instead of holding a handle; the path is matched as
// passed, not made absolute.
bool FailsAt(FailingCall call, const std::string& path, DWORD error)
{
    if (failing::armed.empty() || !failing::Fails(call, path))
        return false;
    ::SetLastError(error);
    return true;
}

BOOL WINAPI FailingFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA item)
{
    // A handle with no recorded folder gets an empty string here, which only an empty ending
    // matches.
    if (FailsAt(FailingCall::folderRead, searches[search], ERROR_IO_DEVICE))
        return FALSE;
    return nextFindNextFileA(search, item);
}

HANDLE WINAPI FailingCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile)
{
    // Only opens with FILE_FLAG_BACKUP_SEMANTICS, which Windows needs to open a folder, count as
    // folderOpened; an open without it is never failed here.
    if ((flags & FILE_FLAG_BACKUP_SEMANTICS) && FailsAt(FailingCall::folderOpened, path, ERROR_ACCESS_DENIED))
        return INVALID_HANDLE_VALUE;
    return nextCreateFileA(path, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI FailingGetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info)
{
    // Both information calls count as folderExamined whatever the handle holds; only the path
    // ending decides.
    if (FailsOn(FailingCall::folderExamined, handle, ERROR_ACCESS_DENIED))
        return FALSE;
    return nextGetFileInformationByHandle(handle, info);
}

BOOL WINAPI FailingGetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                                DWORD size)
{
    if (FailsOn(FailingCall::folderExamined, handle, ERROR_ACCESS_DENIED))
        return FALSE;
    return nextGetFileInformationByHandleEx(handle, kind, info, size);
}

BOOL WINAPI FailingGetFileSizeEx(HANDLE handle, PLARGE_INTEGER size)
{
    // A failed length call returns FALSE with size left unset.
    if (FailsOn(FailingCall::fileLength, handle, ERROR_IO_DEVICE))
        return FALSE;
    return nextGetFileSizeEx(handle, size);
}

BOOL WINAPI FailingWriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED at)
{
    // The whole write fails with ERROR_DISK_FULL, and no bytes reach Windows.
    if (FailsOn(FailingCall::fileWritten, handle, ERROR_DISK_FULL))
        return FALSE;
    return nextWriteFile(handle, bytes, count, written, at);
}

BOOL WINAPI FailingSetFileInformationByHandle(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                              DWORD size)
{
    // Every information class fails alike; only the path ending and the count decide which call
    // fails.
    if (FailsOn(FailingCall::fileInfoSet, handle, ERROR_ACCESS_DENIED))
        return FALSE;
    return nextSetFileInformationByHandle(handle, kind, info, size);
}

BOOL WINAPI FailingSetFileAttributesA(LPCSTR path, DWORD attributes)
{
    if (FailsAt(FailingCall::attributesSet, path, ERROR_ACCESS_DENIED))
        return FALSE;
    return nextSetFileAttributesA(path, attributes);
}

BOOL WINAPI FailingDeleteFileA(LPCSTR path)
{
    if (FailsAt(FailingCall::fileDeleted, path, ERROR_ACCESS_DENIED))
        return FALSE;
    return nextDeleteFileA(path);
}

}  // namespace

namespace failing {
void Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // FindFirstFileA never fails; it is replaced only so that each search's folder is recorded for
    // FindNextFileA.
    ReplaceImport("FindFirstFileA", &FailingFindFirstFileA, nextFindFirstFileA);
    ReplaceImport("FindNextFileA", &FailingFindNextFileA, nextFindNextFileA);
    ReplaceImport("CreateFileA", &FailingCreateFileA, nextCreateFileA);
    ReplaceImport("GetFileInformationByHandle", &FailingGetFileInformationByHandle, nextGetFileInformationByHandle);
    ReplaceImport("GetFileInformationByHandleEx", &FailingGetFileInformationByHandleEx,
                  nextGetFileInformationByHandleEx);
    ReplaceImport("GetFileSizeEx", &FailingGetFileSizeEx, nextGetFileSizeEx);
    ReplaceImport("WriteFile", &FailingWriteFile, nextWriteFile);
    ReplaceImport("SetFileInformationByHandle", &FailingSetFileInformationByHandle, nextSetFileInformationByHandle);
    ReplaceImport("SetFileAttributesA", &FailingSetFileAttributesA, nextSetFileAttributesA);
    ReplaceImport("DeleteFileA", &FailingDeleteFileA, nextDeleteFileA);
}
}  // namespace failing
