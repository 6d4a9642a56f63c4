// fault_injection.dll's stand-ins for the functions it hooks (HookedFunctions.h), and the
// pointing of import tables at them. Each counts its call (FaultInjection_win.c) and either
// fails as the function documents its failure or passes the call on to the real function.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>

#include <errno.h>
#include <stdbool.h>
#include <stddef.h>
#include <string.h>

#include "FaultCalls_win.h"

// Needs a char buffer named subject in the calling function. When calls are not logged it yields
// NULL and formats nothing.
#define HANDLE_SUBJECT(handle) (LoggingCalls() ? HandleText(subject, sizeof subject, handle) : NULL)

// ---- the real functions, as the program's import table had them

static void *real_CreateFileA, *real_ReadFile, *real_WriteFile, *real_FlushFileBuffers, *real_CloseHandle,
    *real_MoveFileExA, *real_ReplaceFileA, *real_DeleteFileA, *real_CreateDirectoryA, *real_RemoveDirectoryA,
    *real_GetFileAttributesA, *real_GetFileAttributesExA, *real_SetFileAttributesA, *real_GetFileInformationByHandle,
    *real_GetFileInformationByHandleEx, *real_SetFileInformationByHandle, *real_GetFileSizeEx, *real_GetFileType,
    *real_FindFirstFileA, *real_FindNextFileA, *real_FindClose, *real_LockFileEx, *real_malloc, *real_calloc,
    *real_realloc;

// Casts the saved pointer to the type of the named function, so each call is checked against the
// function's declaration.
#define REAL(name) ((__typeof__(&name))real_##name)

// ---- files

static HANDLE WINAPI HookCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE templateFile)
{
    // When no fault is reported, the real function runs with the program's arguments unchanged.
    if (Fails(f_CreateFileA, path))
        return INVALID_HANDLE_VALUE;
    HANDLE handle = REAL(CreateFileA)(path, access, share, security, disposition, flags, templateFile);
    // Clears any written mark left on this handle value from a handle that was closed earlier.
    if (handle != INVALID_HANDLE_VALUE)
        MarkWritten(handle, false);
    return handle;
}

// Both set the count to zero before anything else, as documented.
static BOOL WINAPI HookReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED at)
{
    char subject[40];
    bool fails = Fails(f_ReadFile, HANDLE_SUBJECT(handle));
    // A fault for which Short is true does not fail the call. Instead the real ReadFile gets
    // Half(count) as its count.
    if (fails && !Short(fails)) {
        if (got)
            *got = 0;
        return FALSE;
    }
    return REAL(ReadFile)(handle, buffer, Short(fails) ? Half(count) : count, got, at);
}

static BOOL WINAPI HookWriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD put, LPOVERLAPPED at)
{
    char subject[40];
    bool fails = Fails(f_WriteFile, HANDLE_SUBJECT(handle));
    if (fails && !Short(fails)) {
        if (put)
            *put = 0;
        return FALSE;
    }
    BOOL written = REAL(WriteFile)(handle, bytes, Short(fails) ? Half(count) : count, put, at);
    // Only successful writes mark the handle, which HookCloseHandle uses to count a failed close
    // as lost data.
    if (written)
        MarkWritten(handle, true);
    return written;
}

// A failed flush may lose data that the program believes written.
static BOOL WINAPI HookFlushFileBuffers(HANDLE handle)
{
    char subject[40];
    if (Fails(f_FlushFileBuffers, HANDLE_SUBJECT(handle))) {
        // Counted whether or not anything was written through this handle.
        CountUnflushed();
        return FALSE;
    }
    return REAL(FlushFileBuffers)(handle);
}

// A close that fails has closed the handle all the same, as when the last of a file's data
// could not be written: a handle kept open would keep the file from being removed.
static BOOL WINAPI HookCloseHandle(HANDLE handle)
{
    char subject[40];
    bool fails = Fails(f_CloseHandle, HANDLE_SUBJECT(handle));
    // Only a handle marked as written since it was opened counts as unflushed when its close
    // fails.
    if (fails && WasWritten(handle))
        CountUnflushed();
    // The mark is cleared before the real close, since the handle value may be reused by the next
    // open.
    MarkWritten(handle, false);
    BOOL closed = REAL(CloseHandle)(handle);
    if (!fails)
        return closed;
    // Set after the real close, which would otherwise leave its own last error.
    SetLastError((DWORD)LastFaultError());
    return FALSE;
}

static const char* TwoPaths(char* text, size_t size, const char* from, const char* to)
{
    if (!LoggingCalls())
        return NULL;
    // Append returns the length reached, so each piece follows the last. A null path shows as
    // "(none)".
    size_t length = Append(text, 0, size, from ? from : "(none)");
    length = Append(text, length, size, " -> ");
    Append(text, length, size, to ? to : "(none)");
    return text;
}

static BOOL WINAPI HookMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    char subject[MAX_PATH * 2];
    if (Fails(f_MoveFileExA, TwoPaths(subject, sizeof subject, from, to)))
        return FALSE;
    return REAL(MoveFileExA)(from, to, flags);
}

// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 is the failure halfway: the replaced file has gone to the
// backup name, and the replacement could not take its place.
static BOOL WINAPI HookReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID exclude,
                                    LPVOID reserved)
{
    char subject[MAX_PATH * 2];
    // The subject names the replacement first, in the direction its data moves.
    if (!Fails(f_ReplaceFileA, TwoPaths(subject, sizeof subject, replacement, replaced)))
        return REAL(ReplaceFileA)(replaced, replacement, backup, flags, exclude, reserved);
    // A halfway failure with a backup name really moves the replaced file to the backup, through
    // the real MoveFileExA so the move is not counted. If that move fails, neither file has moved,
    // and the error reported changes to say so.
    if (LastFaultError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && backup &&
        !REAL(MoveFileExA)(replaced, backup, MOVEFILE_REPLACE_EXISTING))
        SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);  // both files keep their names
    else
        SetLastError((DWORD)LastFaultError());
    return FALSE;
}

// Counts the call as its function and as a removal.
static bool RemovalFails(enum Function function, const char* subject)
{
    // Both calls are made, not joined with ||, so the function's count and the removal count
    // advance on every call.
    bool fails = Fails(function, subject);
    bool removalFails = Fails(f_removal, subject);
    return fails || removalFails;
}

static BOOL WINAPI HookDeleteFileA(LPCSTR path)
{
    if (RemovalFails(f_DeleteFileA, path))
        return FALSE;
    return REAL(DeleteFileA)(path);
}

static BOOL WINAPI HookCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security)
{
    if (Fails(f_CreateDirectoryA, path))
        return FALSE;
    return REAL(CreateDirectoryA)(path, security);
}

static BOOL WINAPI HookRemoveDirectoryA(LPCSTR path)
{
    if (RemovalFails(f_RemoveDirectoryA, path))
        return FALSE;
    return REAL(RemoveDirectoryA)(path);
}

static DWORD WINAPI HookGetFileAttributesA(LPCSTR path)
{
    if (Fails(f_GetFileAttributesA, path))
        return INVALID_FILE_ATTRIBUTES;
    return REAL(GetFileAttributesA)(path);
}

static BOOL WINAPI HookGetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info)
{
    if (Fails(f_GetFileAttributesExA, path))
        return FALSE;
    return REAL(GetFileAttributesExA)(path, level, info);
}

static BOOL WINAPI HookSetFileAttributesA(LPCSTR path, DWORD attributes)
{
    if (Fails(f_SetFileAttributesA, path))
        return FALSE;
    return REAL(SetFileAttributesA)(path, attributes);
}

static BOOL WINAPI HookGetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION info)
{
    char subject[40];
    if (Fails(f_GetFileInformationByHandle, HANDLE_SUBJECT(handle)))
        return FALSE;
    return REAL(GetFileInformationByHandle)(handle, info);
}

static BOOL WINAPI HookGetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                                    DWORD size)
{
    char subject[40];
    if (Fails(f_GetFileInformationByHandleEx, HANDLE_SUBJECT(handle)))
        return FALSE;
    return REAL(GetFileInformationByHandleEx)(handle, kind, info, size);
}

// A disposition (FileDispositionInfo, or FileDispositionInfoEx, 21) removes the file: counted
// as a removal and as a disposition too.
static BOOL WINAPI HookSetFileInformationByHandle(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                                  DWORD size)
{
    char subject[40];
    const char* text = HANDLE_SUBJECT(handle);
    bool fails;
    if (kind == FileDispositionInfo || (int)kind == 21) {
        // Likewise evaluated separately, so a disposition advances the SetFileInformationByHandle,
        // removal and disposition counts on each call.
        bool removalFails = RemovalFails(f_SetFileInformationByHandle, text);
        bool dispositionFails = Fails(f_disposition, text);
        fails = removalFails || dispositionFails;
    } else {
        // Any other class is counted only under its own function.
        fails = Fails(f_SetFileInformationByHandle, text);
    }
    if (fails)
        return FALSE;
    return REAL(SetFileInformationByHandle)(handle, kind, info, size);
}

static BOOL WINAPI HookGetFileSizeEx(HANDLE handle, PLARGE_INTEGER size)
{
    char subject[40];
    if (Fails(f_GetFileSizeEx, HANDLE_SUBJECT(handle)))
        return FALSE;
    return REAL(GetFileSizeEx)(handle, size);
}

// FILE_TYPE_UNKNOWN with a last error other than NO_ERROR is GetFileType's failure.
static DWORD WINAPI HookGetFileType(HANDLE handle)
{
    char subject[40];
    if (Fails(f_GetFileType, HANDLE_SUBJECT(handle)))
        return FILE_TYPE_UNKNOWN;
    return REAL(GetFileType)(handle);
}

static HANDLE WINAPI HookFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA item)
{
    if (Fails(f_FindFirstFileA, pattern))
        return INVALID_HANDLE_VALUE;
    return REAL(FindFirstFileA)(pattern, item);
}

static BOOL WINAPI HookFindNextFileA(HANDLE search, LPWIN32_FIND_DATAA item)
{
    char subject[40];
    if (Fails(f_FindNextFileA, HANDLE_SUBJECT(search)))
        return FALSE;
    return REAL(FindNextFileA)(search, item);
}

// Closed all the same, as CloseHandle.
static BOOL WINAPI HookFindClose(HANDLE search)
{
    char subject[40];
    bool fails = Fails(f_FindClose, HANDLE_SUBJECT(search));
    // The real FindClose runs whatever Fails reports.
    BOOL closed = REAL(FindClose)(search);
    if (!fails)
        return closed;
    SetLastError((DWORD)LastFaultError());
    return FALSE;
}

static BOOL WINAPI HookLockFileEx(HANDLE handle, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                                  LPOVERLAPPED at)
{
    char subject[40];
    if (Fails(f_LockFileEx, HANDLE_SUBJECT(handle)))
        return FALSE;
    return REAL(LockFileEx)(handle, flags, reserved, low, high, at);
}

// ---- memory

static void* __cdecl HookMalloc(size_t size)
{
    // Fails with errno set to ENOMEM, as the C runtime's allocators do.
    if (Fails(f_malloc, NULL)) {
        errno = ENOMEM;
        return NULL;
    }
    return REAL(malloc)(size);
}

static void* __cdecl HookCalloc(size_t count, size_t size)
{
    // Counted as malloc, so one countdown covers all three allocators.
    if (Fails(f_malloc, NULL)) {
        errno = ENOMEM;
        return NULL;
    }
    return REAL(calloc)(count, size);
}

// A failed realloc leaves the block as it was.
static void* __cdecl HookRealloc(void* block, size_t size)
{
    // Returns before the real realloc, so the block is neither freed nor moved and the caller's
    // pointer stays valid.
    if (Fails(f_malloc, NULL)) {
        errno = ENOMEM;
        return NULL;
    }
    return REAL(realloc)(block, size);
}

// ---- the import tables

struct Patch {
    // The import name matched against the program's import tables.
    const char* name;
    void* hook;
    // Where the first import value seen for that name is saved.
    void** real;
};

#define PATCH(name) {#name, (void*)Hook##name, &real_##name},
static const struct Patch patches[] = {
    TAMSEL_HOOKED_FILE_FUNCTIONS(PATCH)
    {"malloc", (void*)HookMalloc, &real_malloc},
    {"calloc", (void*)HookCalloc, &real_calloc},
    {"realloc", (void*)HookRealloc, &real_realloc},
};

// Points module's imports of the functions above at the stand-ins.
static void PatchModule(HMODULE module)
{
    BYTE* base = (BYTE*)module;
    // e_lfanew is the offset from the module's base to its NT headers.
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* imports = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports->VirtualAddress == 0)
        return;
    // The import descriptors end with one whose Name is zero.
    for (IMAGE_IMPORT_DESCRIPTOR* library = (IMAGE_IMPORT_DESCRIPTOR*)(base + imports->VirtualAddress); library->Name;
         ++library) {
        // FirstThunk already holds addresses, so the names come only from OriginalFirstThunk.
        if (!library->OriginalFirstThunk)
            continue;  // no names to go by
        IMAGE_THUNK_DATA* names = (IMAGE_THUNK_DATA*)(base + library->OriginalFirstThunk);
        IMAGE_THUNK_DATA* entries = (IMAGE_THUNK_DATA*)(base + library->FirstThunk);
        // names and entries are parallel arrays that end together at a zero entry.
        for (; names->u1.AddressOfData; ++names, ++entries) {
            // An import by ordinal carries no name to match.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const char* name = (const char*)((IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData))->Name;
            for (size_t i = 0; i < sizeof patches / sizeof patches[0]; ++i) {
                const struct Patch* patch = &patches[i];
                void* current = (void*)entries->u1.Function;
                if (strcmp(name, patch->name) != 0 || current == patch->hook)
                    continue;
                if (!*patch->real)
                    *patch->real = current;
                DWORD old = 0;
                // Import tables are often read-only. If the protection cannot be changed, the
                // entry is left unpatched.
                if (VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, PAGE_READWRITE, &old)) {
                    entries->u1.Function = (ULONG_PTR)patch->hook;
                    VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, old, &old);
                }
            }
        }
    }
}

// The program and every other module of ours: not this one, nor any under the Windows folder.
void PatchModules(HMODULE self)
{
    char windows[MAX_PATH];
    UINT windowsLength = GetSystemWindowsDirectoryA(windows, sizeof windows);
    HMODULE modules[256];
    DWORD needed = 0;
    // On failure, only the program itself is patched.
    if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed))
        needed = 0;
    // The program is patched first and unconditionally. The loop below skips it.
    PatchModule(GetModuleHandleA(NULL));
    // needed may exceed the buffer, so at most 256 modules are considered.
    for (DWORD i = 0; i < needed / sizeof modules[0] && i < 256; ++i) {
        char path[MAX_PATH * 2];
        DWORD length = GetModuleFileNameA(modules[i], path, sizeof path);
        // A module counts as a system one only when its path starts with the Windows folder and a
        // backslash, so a folder such as C:\Windows2 is not taken for it. A Windows path that was
        // empty or too long for the buffer marks nothing as system.
        bool system = windowsLength > 0 && windowsLength < sizeof windows && length > windowsLength &&
                      _strnicmp(path, windows, windowsLength) == 0 && path[windowsLength] == '\\';
        if (modules[i] != self && modules[i] != GetModuleHandleA(NULL) && !system)
            PatchModule(modules[i]);
    }
}

