#pragma once

// The functions whose entries in a program's import table fault_injection.dll points at its
// stand-ins: the file functions of Windows (kernel32) and the C runtime's allocators. A test
// checks that every such function viv.exe and tamsel.exe import is one of these.
#define TAMSEL_HOOKED_FILE_FUNCTIONS(X)                                                                        \
    X(CreateFileA) X(ReadFile) X(WriteFile) X(FlushFileBuffers) X(CloseHandle) X(MoveFileExA) X(ReplaceFileA)   \
    X(DeleteFileA) X(CreateDirectoryA) X(RemoveDirectoryA) X(GetFileAttributesA) X(GetFileAttributesExA)       \
    X(SetFileAttributesA) X(GetFileInformationByHandle) X(GetFileInformationByHandleEx)                        \
    X(SetFileInformationByHandle) X(GetFileSizeEx) X(GetFileType) X(FindFirstFileA) X(FindNextFileA)          \
    X(FindClose) X(LockFileEx)
// All counted, and failed, as "malloc".
#define TAMSEL_HOOKED_ALLOCATORS(X) X(malloc) X(calloc) X(realloc)
