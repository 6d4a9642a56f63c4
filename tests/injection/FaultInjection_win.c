// fault_injection.dll: see FaultInjection.h. Uses no heap of its own, and calls Windows only
// through its own imports, which it leaves alone.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>

#include <errno.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "FaultInjection.h"
#include "FaultSpec.h"
#include "HookedFunctions.h"

// Besides the hooked functions: every allocation as "malloc", and two that stand for calls of
// other functions (FaultInjection.h).
#define FUNCTIONS(X) TAMSEL_HOOKED_FILE_FUNCTIONS(X) X(malloc) X(removal) X(disposition)

#define AS_ENUM(name) f_##name,
enum Function { FUNCTIONS(AS_ENUM) functionCount };
#define AS_NAME(name) #name,
static const char* const functionNames[] = {FUNCTIONS(AS_NAME)};

enum { errorHalf = -1, faultsAllowed = 4, handlesTracked = 64 };

struct Fault {
    enum Function function;
    unsigned long call;
    bool from;
    long error;  // a Windows error, or errorHalf
};

static struct {
    bool armed;
    bool paused;
    bool armAtMain;  // armed as soon as a call comes from inside main
    ULONG_PTR mainStart, mainEnd;
    struct Fault faults[faultsAllowed];
    int faultCount;
    long error;  // of the fault that struck last
    unsigned long counts[functionCount];
    unsigned long injected;
    unsigned long unflushed;
    HANDLE written[handlesTracked];  // handles written to since they were opened
    HANDLE calls;  // TAMSEL_FAULT_CALLS
    char spec[1024];  // the faults as given
    char tracePath[MAX_PATH * 2];
} state;

// ---- the program's main

// main's address, from the COFF symbol table of the program's file (MinGW links one in); 0
// when there is none.
static ULONG_PTR MainAddress(void)
{
    BYTE* base = (BYTE*)GetModuleHandleA(NULL);
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_FILE_HEADER* header = &nt->FileHeader;
    IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    if (header->PointerToSymbolTable == 0)
        return 0;
    char path[MAX_PATH * 2];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    ULONG_PTR found = 0;
    static IMAGE_SYMBOL symbols[4096];
    LARGE_INTEGER at;
    at.QuadPart = header->PointerToSymbolTable;
    DWORD left = header->NumberOfSymbols;
    if (SetFilePointerEx(file, at, NULL, FILE_BEGIN)) {
        while (left > 0 && !found) {
            DWORD count = left < 4096 ? left : 4096;
            DWORD got = 0;
            if (!ReadFile(file, symbols, count * (DWORD)sizeof symbols[0], &got, NULL) ||
                got != count * sizeof symbols[0])
                break;
            // Auxiliary records may look like anything, but none is named and external.
            for (DWORD i = 0; i < count; ++i) {
                const IMAGE_SYMBOL* symbol = &symbols[i];
                if (memcmp(symbol->N.ShortName, "main\0\0\0\0", 8) == 0 &&
                    symbol->StorageClass == IMAGE_SYM_CLASS_EXTERNAL && symbol->SectionNumber > 0 &&
                    symbol->SectionNumber <= header->NumberOfSections) {
                    found = (ULONG_PTR)base + sections[symbol->SectionNumber - 1].VirtualAddress + symbol->Value;
                    break;
                }
            }
            left -= count;
        }
    }
    CloseHandle(file);
    return found;
}

// True once a call comes from main or from what it called.
static bool MainRuns(void)
{
    void* frames[62];
    USHORT count = RtlCaptureStackBackTrace(1, 62, frames, NULL);
    for (USHORT i = 0; i < count; ++i) {
        ULONG_PTR address = (ULONG_PTR)frames[i];
        if (address > state.mainStart && address <= state.mainEnd)
            return true;
    }
    return false;
}

// ---- counting

static void LogCall(enum Function function, const char* subject, bool fails);

// Counts the call; true when it is to fail (the last error is then set, unless it is to be
// short).
static bool Fails(enum Function function, const char* subject)
{
    if (!state.armed && state.armAtMain && MainRuns()) {
        state.armed = true;
        state.armAtMain = false;
    }
    if (!state.armed || state.paused)
        return false;
    unsigned long n = ++state.counts[function];
    bool fails = false;
    for (int i = 0; i < state.faultCount && !fails; ++i) {
        const struct Fault* fault = &state.faults[i];
        if (function != fault->function || !Strikes(n, fault->call, fault->from))
            continue;
        ++state.injected;
        state.error = fault->error;
        fails = true;
    }
    LogCall(function, subject, fails);
    if (fails && state.error != errorHalf)
        SetLastError((DWORD)state.error);
    return fails;
}

static bool Short(bool fails)
{
    return fails && state.error == errorHalf;
}

static DWORD Half(DWORD count)
{
    return count > 1 ? count / 2 : count;
}

static void MarkWritten(HANDLE handle, bool written)
{
    int free = -1;
    for (int i = 0; i < handlesTracked; ++i) {
        if (state.written[i] == handle) {
            if (!written)
                state.written[i] = NULL;
            return;
        }
        if (!state.written[i] && free < 0)
            free = i;
    }
    if (written && free >= 0)
        state.written[free] = handle;
}

static bool WasWritten(HANDLE handle)
{
    for (int i = 0; i < handlesTracked; ++i)
        if (state.written[i] == handle)
            return true;
    return false;
}

// ---- text without the heap

static size_t Append(char* text, size_t length, size_t size, const char* piece)
{
    while (*piece && length + 1 < size)
        text[length++] = *piece++;
    text[length] = 0;
    return length;
}

static size_t AppendNumber(char* text, size_t length, size_t size, unsigned long long value, unsigned base)
{
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value);
    char piece[24];
    for (size_t i = 0; i < count; ++i)
        piece[i] = digits[count - 1 - i];
    piece[count] = 0;
    return Append(text, length, size, piece);
}

static void LogCall(enum Function function, const char* subject, bool fails)
{
    if (!state.calls)
        return;
    char line[MAX_PATH * 3];
    size_t length = Append(line, 0, sizeof line, functionNames[function]);
    length = Append(line, length, sizeof line, " ");
    length = AppendNumber(line, length, sizeof line, state.counts[function], 10);
    if (subject) {
        length = Append(line, length, sizeof line, " ");
        length = Append(line, length, sizeof line, subject);
    }
    length = Append(line, length, sizeof line, fails ? " FAILED\n" : "\n");
    DWORD error = GetLastError();
    DWORD put;
    WriteFile(state.calls, line, (DWORD)length, &put, NULL);
    SetLastError(error);
}

// "handle 0x1c" for the calls log.
static const char* HandleText(char* text, size_t size, HANDLE handle)
{
    size_t length = Append(text, 0, size, "handle 0x");
    AppendNumber(text, length, size, (ULONG_PTR)handle, 16);
    return text;
}

#define HANDLE_SUBJECT(handle) (state.calls ? HandleText(subject, sizeof subject, handle) : NULL)

// ---- the real functions, as the program's import table had them

static void *real_CreateFileA, *real_ReadFile, *real_WriteFile, *real_FlushFileBuffers, *real_CloseHandle,
    *real_MoveFileExA, *real_ReplaceFileA, *real_DeleteFileA, *real_CreateDirectoryA, *real_RemoveDirectoryA,
    *real_GetFileAttributesA, *real_GetFileAttributesExA, *real_SetFileAttributesA, *real_GetFileInformationByHandle,
    *real_GetFileInformationByHandleEx, *real_SetFileInformationByHandle, *real_GetFileSizeEx, *real_GetFileType,
    *real_FindFirstFileA, *real_FindNextFileA, *real_FindClose, *real_LockFileEx, *real_malloc, *real_calloc,
    *real_realloc;

#define REAL(name) ((__typeof__(&name))real_##name)

// ---- files

static HANDLE WINAPI HookCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (Fails(f_CreateFileA, path))
        return INVALID_HANDLE_VALUE;
    HANDLE handle = REAL(CreateFileA)(path, access, share, security, disposition, flags, templateFile);
    if (handle != INVALID_HANDLE_VALUE)
        MarkWritten(handle, false);
    return handle;
}

// Both set the count to zero before anything else, as documented.
static BOOL WINAPI HookReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED at)
{
    char subject[40];
    bool fails = Fails(f_ReadFile, HANDLE_SUBJECT(handle));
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
    if (written)
        MarkWritten(handle, true);
    return written;
}

// A failed flush may lose data that the program believes written.
static BOOL WINAPI HookFlushFileBuffers(HANDLE handle)
{
    char subject[40];
    if (Fails(f_FlushFileBuffers, HANDLE_SUBJECT(handle))) {
        ++state.unflushed;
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
    if (fails && WasWritten(handle))
        ++state.unflushed;
    MarkWritten(handle, false);
    BOOL closed = REAL(CloseHandle)(handle);
    if (!fails)
        return closed;
    SetLastError((DWORD)state.error);
    return FALSE;
}

static const char* TwoPaths(char* text, size_t size, const char* from, const char* to)
{
    if (!state.calls)
        return NULL;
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
    if (!Fails(f_ReplaceFileA, TwoPaths(subject, sizeof subject, replacement, replaced)))
        return REAL(ReplaceFileA)(replaced, replacement, backup, flags, exclude, reserved);
    if (state.error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && backup &&
        !REAL(MoveFileExA)(replaced, backup, MOVEFILE_REPLACE_EXISTING))
        SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);  // both files keep their names
    else
        SetLastError((DWORD)state.error);
    return FALSE;
}

// Counts the call as its function and as a removal.
static bool RemovalFails(enum Function function, const char* subject)
{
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
        bool removalFails = RemovalFails(f_SetFileInformationByHandle, text);
        bool dispositionFails = Fails(f_disposition, text);
        fails = removalFails || dispositionFails;
    } else {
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
    BOOL closed = REAL(FindClose)(search);
    if (!fails)
        return closed;
    SetLastError((DWORD)state.error);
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
    if (Fails(f_malloc, NULL)) {
        errno = ENOMEM;
        return NULL;
    }
    return REAL(malloc)(size);
}

static void* __cdecl HookCalloc(size_t count, size_t size)
{
    if (Fails(f_malloc, NULL)) {
        errno = ENOMEM;
        return NULL;
    }
    return REAL(calloc)(count, size);
}

// A failed realloc leaves the block as it was.
static void* __cdecl HookRealloc(void* block, size_t size)
{
    if (Fails(f_malloc, NULL)) {
        errno = ENOMEM;
        return NULL;
    }
    return REAL(realloc)(block, size);
}

// ---- the import tables

struct Patch {
    const char* name;
    void* hook;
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
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* imports = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports->VirtualAddress == 0)
        return;
    for (IMAGE_IMPORT_DESCRIPTOR* library = (IMAGE_IMPORT_DESCRIPTOR*)(base + imports->VirtualAddress); library->Name;
         ++library) {
        if (!library->OriginalFirstThunk)
            continue;  // no names to go by
        IMAGE_THUNK_DATA* names = (IMAGE_THUNK_DATA*)(base + library->OriginalFirstThunk);
        IMAGE_THUNK_DATA* entries = (IMAGE_THUNK_DATA*)(base + library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++entries) {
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
                if (VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, PAGE_READWRITE, &old)) {
                    entries->u1.Function = (ULONG_PTR)patch->hook;
                    VirtualProtect(&entries->u1.Function, sizeof entries->u1.Function, old, &old);
                }
            }
        }
    }
}

// The program and every other module of ours: not this one, nor any under the Windows folder.
static void PatchModules(HMODULE self)
{
    char windows[MAX_PATH];
    UINT windowsLength = GetSystemWindowsDirectoryA(windows, sizeof windows);
    HMODULE modules[256];
    DWORD needed = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed))
        needed = 0;
    PatchModule(GetModuleHandleA(NULL));
    for (DWORD i = 0; i < needed / sizeof modules[0] && i < 256; ++i) {
        char path[MAX_PATH * 2];
        DWORD length = GetModuleFileNameA(modules[i], path, sizeof path);
        bool system = windowsLength > 0 && windowsLength < sizeof windows && length > windowsLength &&
                      _strnicmp(path, windows, windowsLength) == 0 && path[windowsLength] == '\\';
        if (modules[i] != self && modules[i] != GetModuleHandleA(NULL) && !system)
            PatchModule(modules[i]);
    }
}

// ---- configuration

static const struct {
    const char* name;
    long error;
} errorNames[] = {
    {"half", errorHalf},
    {"ENOMEM", ENOMEM},
    {"ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND},
    {"ERROR_PATH_NOT_FOUND", ERROR_PATH_NOT_FOUND},
    {"ERROR_TOO_MANY_OPEN_FILES", ERROR_TOO_MANY_OPEN_FILES},
    {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED},
    {"ERROR_INVALID_HANDLE", ERROR_INVALID_HANDLE},
    {"ERROR_NOT_ENOUGH_MEMORY", ERROR_NOT_ENOUGH_MEMORY},
    {"ERROR_OUTOFMEMORY", ERROR_OUTOFMEMORY},
    {"ERROR_NO_MORE_FILES", ERROR_NO_MORE_FILES},
    {"ERROR_WRITE_PROTECT", ERROR_WRITE_PROTECT},
    {"ERROR_CRC", ERROR_CRC},
    {"ERROR_WRITE_FAULT", ERROR_WRITE_FAULT},
    {"ERROR_READ_FAULT", ERROR_READ_FAULT},
    {"ERROR_GEN_FAILURE", ERROR_GEN_FAILURE},
    {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION},
    {"ERROR_LOCK_VIOLATION", ERROR_LOCK_VIOLATION},
    {"ERROR_HANDLE_DISK_FULL", ERROR_HANDLE_DISK_FULL},
    {"ERROR_NETNAME_DELETED", ERROR_NETNAME_DELETED},
    {"ERROR_FILE_EXISTS", ERROR_FILE_EXISTS},
    {"ERROR_DISK_FULL", ERROR_DISK_FULL},
    {"ERROR_DIR_NOT_EMPTY", ERROR_DIR_NOT_EMPTY},
    {"ERROR_ALREADY_EXISTS", ERROR_ALREADY_EXISTS},
    {"ERROR_IO_DEVICE", ERROR_IO_DEVICE},
    {"ERROR_UNABLE_TO_REMOVE_REPLACED", ERROR_UNABLE_TO_REMOVE_REPLACED},
    {"ERROR_UNABLE_TO_MOVE_REPLACEMENT", ERROR_UNABLE_TO_MOVE_REPLACEMENT},
    {"ERROR_UNABLE_TO_MOVE_REPLACEMENT_2", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2},
};

static long ErrorNamed(const char* name)
{
    for (size_t i = 0; i < sizeof errorNames / sizeof errorNames[0]; ++i)
        if (strcmp(errorNames[i].name, name) == 0)
            return errorNames[i].error;
    char* end;
    unsigned long number = strtoul(name, &end, 0);
    return *end || number == 0 || number > 0xFFFF ? 0 : (long)number;
}

static bool TakeFault(const struct FaultWords* words, struct Fault* fault)
{
    int function = 0;
    while (function < functionCount && strcmp(functionNames[function], words->function) != 0)
        ++function;
    fault->function = (enum Function)function;
    fault->call = words->call;
    fault->from = words->from;
    fault->error = ErrorNamed(words->error);
    bool transfer = function == f_ReadFile || function == f_WriteFile;
    return function < functionCount && fault->error != 0 && (fault->error != errorHalf || transfer);
}

// Takes the faults of spec; false, with none taken, if it is not understood.
static bool Configure(const char* spec)
{
    struct FaultWords words[faultsAllowed];
    int count = ReadFaults(spec, words, faultsAllowed);
    state.faultCount = 0;
    for (int i = 0; i < count; ++i)
        if (!TakeFault(&words[i], &state.faults[i]))
            return false;
    if (count < 0)
        return false;
    Append(state.spec, 0, sizeof state.spec, spec);
    state.faultCount = count;
    return true;
}

static void ResetCounts(void)
{
    memset(state.counts, 0, sizeof state.counts);
    state.injected = 0;
    state.unflushed = 0;
    memset(state.written, 0, sizeof state.written);
}

static void WriteError(const char* text, const char* spec)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD put;
    WriteFile(err, text, (DWORD)strlen(text), &put, NULL);
    WriteFile(err, spec, (DWORD)strlen(spec), &put, NULL);
    WriteFile(err, "\n", 1, &put, NULL);
}

static size_t AppendLine(char* text, size_t length, size_t size, const char* name, unsigned long value)
{
    length = Append(text, length, size, name);
    length = Append(text, length, size, " ");
    length = AppendNumber(text, length, size, value, 10);
    return Append(text, length, size, "\n");
}

static unsigned long TraceText(char* text, unsigned long size)
{
    size_t length = 0;
    if (size == 0)
        return 0;
    text[0] = 0;
    for (int function = 0; function < functionCount; ++function)
        if (state.counts[function])
            length = AppendLine(text, length, size, functionNames[function], state.counts[function]);
    length = AppendLine(text, length, size, "injected", state.injected);
    length = AppendLine(text, length, size, "unflushed", state.unflushed);
    return (unsigned long)length;
}

static void WriteTrace(void)
{
    if (!state.tracePath[0])
        return;
    HANDLE file = CreateFileA(state.tracePath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    char text[64 * (functionCount + 2)];
    unsigned long length = TraceText(text, sizeof text);
    DWORD put;
    WriteFile(file, text, length, &put, NULL);
    CloseHandle(file);
}

// Counts from main on, once it runs: main's end is where its unwind information says.
static void ArmAtMain(void)
{
    state.mainStart = MainAddress();
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION entry = state.mainStart ? RtlLookupFunctionEntry(state.mainStart, &imageBase, NULL) : NULL;
    if (!entry) {
        state.armed = true;  // no main to wait for: from now on
        return;
    }
    state.mainEnd = (ULONG_PTR)imageBase + entry->EndAddress;
    state.armAtMain = true;
}

// A crash ends the process with the exception's code as its exit code, as on Windows without a
// debugger registered (wine would start its own debugger, which takes seconds), and names the
// faults it met on stderr.
static LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* info)
{
    char text[sizeof state.spec + 64];
    size_t length = Append(text, 0, sizeof text, "fault injection: exception 0x");
    length = AppendNumber(text, length, sizeof text, info->ExceptionRecord->ExceptionCode, 16);
    length = Append(text, length, sizeof text, " with the faults: ");
    Append(text, length, sizeof text, state.spec);
    WriteError(text, "");
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

static bool Load(HMODULE self)
{
    static char spec[1024];
    DWORD specLength = GetEnvironmentVariableA("TAMSEL_FAULT", spec, sizeof spec);
    DWORD traceLength = GetEnvironmentVariableA("TAMSEL_FAULT_TRACE", state.tracePath, sizeof state.tracePath);
    if (specLength >= sizeof spec || traceLength >= sizeof state.tracePath) {
        WriteError("fault injection: TAMSEL_FAULT or TAMSEL_FAULT_TRACE too long", "");
        return false;
    }
    if (!Configure(spec)) {
        WriteError("fault injection: TAMSEL_FAULT not understood: ", spec);
        return false;
    }
    char calls[MAX_PATH * 2];
    DWORD callsLength = GetEnvironmentVariableA("TAMSEL_FAULT_CALLS", calls, sizeof calls);
    if (callsLength > 0 && callsLength < sizeof calls)
        state.calls = CreateFileA(calls, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (state.calls == INVALID_HANDLE_VALUE)
        state.calls = NULL;
    PatchModules(self);
    SetUnhandledExceptionFilter(EndOnCrash);
    if (specLength > 0 || traceLength > 0)
        ArmAtMain();
    return true;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        return Load(self);
    if (reason == DLL_PROCESS_DETACH) {
        state.armed = false;
        WriteTrace();
        if (state.calls)
            CloseHandle(state.calls);
    }
    return TRUE;
}

// ---- the exports for a test program that loads the module into itself

__declspec(dllexport) int TamselFaultStart(const char* faults)
{
    state.armed = false;
    state.armAtMain = false;
    ResetCounts();
    if (!Configure(faults))
        return 0;
    state.paused = false;
    state.armed = true;
    return 1;
}

__declspec(dllexport) void TamselFaultStop(void)
{
    state.armed = false;
}

__declspec(dllexport) void TamselFaultPause(int paused)
{
    state.paused = paused != 0;
}

__declspec(dllexport) unsigned long TamselFaultTrace(char* text, unsigned long size)
{
    return TraceText(text, size);
}
