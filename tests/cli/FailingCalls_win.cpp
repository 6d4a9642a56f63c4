// Stand-ins for the file functions the test program imports from kernel32: the entries of its
// own import table, through which the tool's code (linked into it) calls them, are pointed at
// these. Each passes the call on to Windows, unless it is the one to fail.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <map>

#include "FailingCallsDetail.h"

namespace {
decltype(&::FindFirstFileA) nextFindFirstFileA;
decltype(&::FindNextFileA) nextFindNextFileA;
decltype(&::CreateFileA) nextCreateFileA;
decltype(&::GetFileInformationByHandleEx) nextGetFileInformationByHandleEx;
decltype(&::GetFileSizeEx) nextGetFileSizeEx;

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
        searches[search] = folder.substr(0, folder.find_last_of("\\/"));
    }
    return search;
}

BOOL WINAPI FailingFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA item)
{
    if (failing::armed.on && failing::Fails(FailingCall::folderRead, searches[search])) {
        ::SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    return nextFindNextFileA(search, item);
}

HANDLE WINAPI FailingCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (failing::armed.on && (flags & FILE_FLAG_BACKUP_SEMANTICS) &&
        failing::Fails(FailingCall::folderOpened, path)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return nextCreateFileA(path, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI FailingGetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                                DWORD size)
{
    if (failing::armed.on && failing::Fails(FailingCall::folderExamined, PathOfHandle(handle))) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return nextGetFileInformationByHandleEx(handle, kind, info, size);
}

BOOL WINAPI FailingGetFileSizeEx(HANDLE handle, PLARGE_INTEGER size)
{
    if (failing::armed.on && failing::Fails(FailingCall::fileLength, PathOfHandle(handle))) {
        ::SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    return nextGetFileSizeEx(handle, size);
}

// Points the program's import of name at standIn and keeps what it pointed at in next.
template <typename Function>
void Patch(const char* name, Function standIn, Function& next)
{
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name;
         ++module) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++entries) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0)
                continue;
            DWORD old = 0;
            ::VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, PAGE_READWRITE, &old);
            next = reinterpret_cast<Function>(entries->u1.Function);
            entries->u1.Function = reinterpret_cast<ULONG_PTR>(standIn);
            ::VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, old, &old);
            return;
        }
    }
}
}  // namespace

namespace failing {
void Install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    Patch("FindFirstFileA", &FailingFindFirstFileA, nextFindFirstFileA);
    Patch("FindNextFileA", &FailingFindNextFileA, nextFindNextFileA);
    Patch("CreateFileA", &FailingCreateFileA, nextCreateFileA);
    Patch("GetFileInformationByHandleEx", &FailingGetFileInformationByHandleEx, nextGetFileInformationByHandleEx);
    Patch("GetFileSizeEx", &FailingGetFileSizeEx, nextGetFileSizeEx);
}
}  // namespace failing
