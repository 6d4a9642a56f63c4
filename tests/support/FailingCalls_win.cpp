// Stand-ins for the file functions the test program imports from kernel32: the entries of its
// own import table, through which the program's code (linked into it) calls them, are pointed
// at these. Each passes the call on to Windows, unless it is the one to fail.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>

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
decltype(&::ReadFile) nextReadFile;
decltype(&::FlushFileBuffers) nextFlushFileBuffers;
decltype(&::CloseHandle) nextCloseHandle;
decltype(&::MoveFileExA) nextMoveFileExA;
decltype(&::ReplaceFileA) nextReplaceFileA;

// ReplaceCallsKept's calls, while one lives.
std::optional<std::vector<std::string>> replaceCalls;
// ReparseTagShown's file and tag, while one lives.
struct ShownTag {
    std::string pathEnd;
    DWORD tag;
};
std::optional<ShownTag> shownTag;

// Writes each path, or "(null)", followed by ", ", then the flags in hex and ")". MoveFileExA from
// a to b with flags 1 is kept as "MoveFileExA(a, b, 0x1)".
void KeepReplaceCall(const char* function, std::initializer_list<const char*> paths, DWORD flags)
{
    // Nothing is kept while no ReplaceCallsKept lives.
    if (!replaceCalls)
        return;
    std::string call = std::string(function) + "(";
    for (const char* path : paths)
        call.append(path ? path : "(null)").append(", ");
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%lx)", static_cast<unsigned long>(flags));
    replaceCalls->push_back(call + hex);
}

// Asks Windows for the handle's normalized final path, which has backslash separators that
// PathMatches turns to '/'. A failure, or a path too long for the buffer, gives an empty string.
std::string PathOfHandle(HANDLE handle)
{
    char path[MAX_PATH * 4];
    DWORD length = ::GetFinalPathNameByHandleA(handle, path, sizeof path, FILE_NAME_NORMALIZED);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

// The folder of each search, as its handle has no path to ask for.
std::map<HANDLE, std::string> searches;

HANDLE WINAPI FailingFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA item)
{
    HANDLE search = nextFindFirstFileA(pattern, item);
    if (search != INVALID_HANDLE_VALUE) {
        std::string folder = pattern;
        // The search's folder is the pattern up to its last separator, so "C:\data\*" is kept as
        // "C:\data".
        searches[search] = folder.substr(0, folder.find_last_of("\\/"));
    }
    return search;
}

// Whether this call of that kind, on the file that handle holds, is one to fail; if so, with
// error. Learns the path only while something is armed.
bool FailsOn(FailingCall call, HANDLE handle, DWORD error)
{
    // Watching is asked first, so the path is looked up only while something is armed.
    if (!failing::Watching() || !failing::Fails(call, PathOfHandle(handle)))
        return false;
    ::SetLastError(error);
    return true;
}

bool FailsAt(FailingCall call, const std::string& path, DWORD error)
{
    if (!failing::Watching() || !failing::Fails(call, path))
        return false;
    ::SetLastError(error);
    return true;
}

BOOL WINAPI FailingFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA item)
{
    // The call is counted against folderRead using the folder kept by FindFirstFileA. A handle
    // that FindFirstFileA never saw is added to the map with an empty path.
    if (FailsAt(FailingCall::folderRead, searches[search], ERROR_IO_DEVICE))
        return FALSE;
    return nextFindNextFileA(search, item);
}

HANDLE WINAPI FailingCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile)
{
    // The three checks run in turn, and the first that strikes returns. Each check whose flags
    // match counts the call, so one CreateFileA can count against folderOpened, fileMade and
    // fileOpened.
    if ((flags & FILE_FLAG_BACKUP_SEMANTICS) && FailsAt(FailingCall::folderOpened, path, ERROR_ACCESS_DENIED))
        return INVALID_HANDLE_VALUE;
    if (disposition == CREATE_NEW && FailsAt(FailingCall::fileMade, path, ERROR_ACCESS_DENIED))
        return INVALID_HANDLE_VALUE;
    if (disposition == OPEN_EXISTING && (access & GENERIC_READ) &&
        FailsAt(FailingCall::fileOpened, path, ERROR_ACCESS_DENIED))
        return INVALID_HANDLE_VALUE;
    return nextCreateFileA(path, access, share, security, disposition, flags, templateFile);
}

// The tag ReparseTagShown gives the file that handle holds, if any.
std::optional<DWORD> TagShownFor(HANDLE handle)
{
    // With no ReparseTagShown alive, no file gets a tag. Otherwise only a file whose path, with
    // '\' turned to '/', ends in the shown pathEnd gets it.
    if (!shownTag)
        return std::nullopt;
    std::string path = PathOfHandle(handle);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (!path.ends_with(shownTag->pathEnd))
        return std::nullopt;
    return shownTag->tag;
}

BOOL WINAPI FailingGetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info)
{
    if (FailsOn(FailingCall::folderExamined, handle, ERROR_ACCESS_DENIED))
        return FALSE;
    // The real information is fetched first and only then marked as a reparse point, so a failing
    // real call is returned unchanged.
    if (!nextGetFileInformationByHandle(handle, info))
        return FALSE;
    if (TagShownFor(handle))
        info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return TRUE;
}

BOOL WINAPI FailingGetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                                DWORD size)
{
    if (FailsOn(FailingCall::folderExamined, handle, ERROR_ACCESS_DENIED))
        return FALSE;
    if (!nextGetFileInformationByHandleEx(handle, kind, info, size))
        return FALSE;
    // Only the FileAttributeTagInfo class carries a tag; other classes come back as Windows gave
    // them.
    if (kind == FileAttributeTagInfo) {
        if (const std::optional<DWORD> tag = TagShownFor(handle)) {
            auto* tagInfo = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(info);
            tagInfo->FileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            tagInfo->ReparseTag = *tag;
        }
    }
    return TRUE;
}

BOOL WINAPI FailingGetFileSizeEx(HANDLE handle, PLARGE_INTEGER size)
{
    if (FailsOn(FailingCall::fileLength, handle, ERROR_IO_DEVICE))
        return FALSE;
    return nextGetFileSizeEx(handle, size);
}

BOOL WINAPI FailingWriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED at)
{
    if (FailsOn(FailingCall::fileWritten, handle, ERROR_DISK_FULL))
        return FALSE;
    return nextWriteFile(handle, bytes, count, written, at);
}

BOOL WINAPI FailingSetFileInformationByHandle(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                              DWORD size)
{
    // A disposition counts as fileDisposed and every other class as fileInfoSet. Covers also lets
    // a fileInfoSet failure take fileDisposed calls.
    const FailingCall call = kind == FileDispositionInfo ? FailingCall::fileDisposed : FailingCall::fileInfoSet;
    if (FailsOn(call, handle, ERROR_ACCESS_DENIED))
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

BOOL WINAPI FailingReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED at)
{
    if (FailsOn(FailingCall::fileRead, handle, ERROR_IO_DEVICE))
        return FALSE;
    return nextReadFile(handle, buffer, count, got, at);
}

BOOL WINAPI FailingFlushFileBuffers(HANDLE handle)
{
    if (FailsOn(FailingCall::fileFlushed, handle, ERROR_IO_DEVICE))
        return FALSE;
    return nextFlushFileBuffers(handle);
}

// The handle is closed whatever the close reports, as Windows closes it.
BOOL WINAPI FailingCloseHandle(HANDLE handle)
{
    // The check runs before the close, while the handle still has a path to ask for.
    const bool fails = FailsOn(FailingCall::fileClosed, handle, ERROR_IO_DEVICE);
    const BOOL closed = nextCloseHandle(handle);
    if (fails) {
        ::SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    return closed;
}

BOOL WINAPI FailingMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    // The call is kept before the failure check, so it is kept even when it then fails.
    KeepReplaceCall("MoveFileExA", {from, to}, flags);
    // A null destination is never counted; otherwise the failure matches on the destination path.
    if (to && FailsAt(FailingCall::fileRenamed, to, ERROR_ACCESS_DENIED))
        return FALSE;
    return nextMoveFileExA(from, to, flags);
}

BOOL WINAPI FailingReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID exclude,
                                LPVOID reserved)
{
    KeepReplaceCall("ReplaceFileA", {replaced, replacement, backup}, flags);
    // The failure matches on the path of the file being replaced, not on the replacement.
    if (FailsAt(FailingCall::fileReplaced, replaced, ERROR_UNABLE_TO_MOVE_REPLACEMENT))
        return FALSE;
    return nextReplaceFileA(replaced, replacement, backup, flags, exclude, reserved);
}

}  // namespace

namespace failing {
void Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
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
    ReplaceImport("ReadFile", &FailingReadFile, nextReadFile);
    ReplaceImport("FlushFileBuffers", &FailingFlushFileBuffers, nextFlushFileBuffers);
    ReplaceImport("CloseHandle", &FailingCloseHandle, nextCloseHandle);
    ReplaceImport("MoveFileExA", &FailingMoveFileExA, nextMoveFileExA);
    ReplaceImport("ReplaceFileA", &FailingReplaceFileA, nextReplaceFileA);
}
}  // namespace failing

ReplaceCallsKept::ReplaceCallsKept()
{
    // Each ReplaceCallsKept starts from an empty list, which is kept until the object is
    // destroyed.
    replaceCalls.emplace();
    failing::Install();
}

ReplaceCallsKept::~ReplaceCallsKept()
{
    replaceCalls.reset();
}

std::vector<std::string> ReplaceCallsKept::Calls() const
{
    // Returns a copy of the calls kept so far.
    return *replaceCalls;
}

ReparseTagShown::ReparseTagShown(std::string pathEnd, unsigned long tag)
{
    // The pathEnd is stored with '/' separators, to match the path that TagShownFor normalizes
    // before comparing.
    for (char& c : pathEnd)
        if (c == '\\')
            c = '/';
    shownTag = ShownTag{std::move(pathEnd), static_cast<DWORD>(tag)};
    failing::Install();
}

ReparseTagShown::~ReparseTagShown()
{
    shownTag.reset();
}
