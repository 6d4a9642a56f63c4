// fault_injection.dll (FaultInjection.h): what it is told, what it counts and fails, and what
// it reports. The stand-ins and the patching of import tables are in StandIns_win.c. Uses no
// heap of its own, and calls Windows only through its own imports, which it leaves alone.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <errno.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "FaultCalls_win.h"
#include "FaultInjection.h"
#include "FaultSpec.h"

enum { faultsAllowed = 4, handlesTracked = 64 };

// Indexed by enum Function; both come from the same FUNCTIONS list, so their order always matches.
static const char* const functionNames[] = {FUNCTIONS(AS_NAME)};

// One parsed fault: call is the 1-based count of function at which it strikes, and from extends it
// to every later call.
struct Fault {
    enum Function function;
    unsigned long call;
    bool from;
    long error;  // a Windows error, or errorHalf
};

// Zero-initialized as a static, so it starts unarmed with no faults, no counts and no calls file.
static struct {
    bool armed;
    bool paused;
    bool armAtMain;  // armed as soon as a call comes from inside main
    // The bounds of main's code that MainRuns tests return addresses against.
    ULONG_PTR mainStart, mainEnd;
    struct Fault faults[faultsAllowed];
    int faultCount;
    long error;  // of the fault that struck last
    unsigned long counts[functionCount];
    unsigned long injected;
    unsigned long unflushed;
    HANDLE written[handlesTracked];  // handles written to since they were opened
    HANDLE calls;  // TAMSEL_FAULT_CALLS
    char faultText[1024];  // the faults as given
    char tracePath[MAX_PATH * 2];
} state;

// ---- the program's main

// main's address, from the COFF symbol table of the program's file (MinGW links one in); 0
// when there is none.
static ULONG_PTR MainAddress(void)
{
    // Reads the headers of the loaded program image; e_lfanew is the offset of its NT headers.
    BYTE* base = (BYTE*)GetModuleHandleA(NULL);
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_FILE_HEADER* header = &nt->FileHeader;
    IMAGE_SECTION_HEADER* sections = IMAGE_FIRST_SECTION(nt);
    // A program file without a symbol table yields 0, and ArmAtMain then arms at once.
    if (header->PointerToSymbolTable == 0)
        return 0;
    char path[MAX_PATH * 2];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    // A length that fills the buffer means the path was cut short.
    if (length == 0 || length >= sizeof path)
        return 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    ULONG_PTR found = 0;
    // Static so that the roughly 72 KiB of records stay off the stack; it is read in chunks of
    // 4096.
    static IMAGE_SYMBOL symbols[4096];
    LARGE_INTEGER at;
    at.QuadPart = header->PointerToSymbolTable;
    DWORD left = header->NumberOfSymbols;
    if (SetFilePointerEx(file, at, NULL, FILE_BEGIN)) {
        while (left > 0 && !found) {
            // For example 10000 symbols are read as 4096, 4096, then 1808.
            DWORD count = left < 4096 ? left : 4096;
            DWORD got = 0;
            // A failed or short read ends the search, leaving found at 0.
            if (!ReadFile(file, symbols, count * (DWORD)sizeof symbols[0], &got, NULL) ||
                got != count * sizeof symbols[0])
                break;
            // Auxiliary records may look like anything, but none is named and external.
            for (DWORD i = 0; i < count; ++i) {
                const IMAGE_SYMBOL* symbol = &symbols[i];
                // Short names are padded with NULs to eight bytes, so this matches exactly "main"
                // and no longer name.
                if (memcmp(symbol->N.ShortName, "main\0\0\0\0", 8) == 0 &&
                    symbol->StorageClass == IMAGE_SYM_CLASS_EXTERNAL && symbol->SectionNumber > 0 &&
                    symbol->SectionNumber <= header->NumberOfSections) {
                    // SectionNumber is 1-based; the symbol's value is its offset within that
                    // section.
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
    // Skips this function's own frame.
    USHORT count = RtlCaptureStackBackTrace(1, 62, frames, NULL);
    for (USHORT i = 0; i < count; ++i) {
        ULONG_PTR address = (ULONG_PTR)frames[i];
        // Return addresses point past a call, so one inside main lies after its first byte and may
        // equal its end.
        if (address > state.mainStart && address <= state.mainEnd)
            return true;
    }
    return false;
}

// ---- counting

static void LogCall(enum Function function, const char* subject, bool fails);

// Counts the call; true when it is to fail (the last error is then set, unless it is to be
// short).
bool Fails(enum Function function, const char* subject)
{
    // Arms only once; clearing armAtMain stops the stack walk on every later call.
    if (!state.armed && state.armAtMain && MainRuns()) {
        state.armed = true;
        state.armAtMain = false;
    }
    // Unarmed or paused calls are neither counted nor logged.
    if (!state.armed || state.paused)
        return false;
    // Counts are 1-based: the first call of a function gets n = 1.
    unsigned long n = ++state.counts[function];
    bool fails = false;
    // The first fault that matches wins, and its error becomes the last fault's error.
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

bool Short(bool fails)
{
    return fails && state.error == errorHalf;
}

DWORD Half(DWORD count)
{
    // 5 becomes 2, 1 stays 1 and 0 stays 0, so a nonzero transfer moves at least one byte.
    return count > 1 ? count / 2 : count;
}

// Clears the handle's slot when written is false, or takes the first free slot when it is true;
// with all 64 slots full, the handle goes untracked.
void MarkWritten(HANDLE handle, bool written)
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

bool WasWritten(HANDLE handle)
{
    for (int i = 0; i < handlesTracked; ++i)
        if (state.written[i] == handle)
            return true;
    return false;
}

// ---- text without the heap

size_t Append(char* text, size_t length, size_t size, const char* piece)
{
    // Copies while there is room for the terminating NUL, so text is cut short but always ended;
    // size must exceed length.
    while (*piece && length + 1 < size)
        text[length++] = *piece++;
    text[length] = 0;
    return length;
}

size_t AppendNumber(char* text, size_t length, size_t size, unsigned long long value, unsigned base)
{
    char digits[24];
    size_t count = 0;
    // The do-while gives "0" for zero; digits come out lowest first and are reversed, so 0x1c in
    // base 16 gives 'c', '1' and then "1c".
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
    // Keeps the last error across the log's own WriteFile, so the caller still sees the error of
    // the call it made.
    DWORD error = GetLastError();
    DWORD put;
    WriteFile(state.calls, line, (DWORD)length, &put, NULL);
    SetLastError(error);
}

// "handle 0x1c" for the calls log.
const char* HandleText(char* text, size_t size, HANDLE handle)
{
    size_t length = Append(text, 0, size, "handle 0x");
    AppendNumber(text, length, size, (ULONG_PTR)handle, 16);
    return text;
}

bool LoggingCalls(void)
{
    return state.calls != NULL;
}

long LastFaultError(void)
{
    return state.error;
}

void CountUnflushed(void)
{
    ++state.unflushed;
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
    // Base 0 accepts decimal, 0x hex and octal; trailing text, zero or a value above 0xFFFF gives
    // 0, which TakeFault rejects.
    unsigned long number = strtoul(name, &end, 0);
    return *end || number == 0 || number > 0xFFFF ? 0 : (long)number;
}

static bool TakeFault(const struct FaultWords* words, struct Fault* fault)
{
    int function = 0;
    // An unknown name leaves function at functionCount, which the return rejects.
    while (function < functionCount && strcmp(functionNames[function], words->function) != 0)
        ++function;
    fault->function = (enum Function)function;
    fault->call = words->call;
    fault->from = words->from;
    fault->error = ErrorNamed(words->error);
    bool transfer = function == f_ReadFile || function == f_WriteFile;
    // Half is taken only for ReadFile and WriteFile.
    return function < functionCount && fault->error != 0 && (fault->error != errorHalf || transfer);
}

// Takes the faults of faultText; false, with none taken, if it is not understood.
static bool Configure(const char* faultText)
{
    struct FaultWords words[faultsAllowed];
    // A negative count skips the loop; on any rejection faultCount stays 0, so nothing is armed.
    int count = ReadFaults(faultText, words, faultsAllowed);
    state.faultCount = 0;
    for (int i = 0; i < count; ++i)
        if (!TakeFault(&words[i], &state.faults[i]))
            return false;
    if (count < 0)
        return false;
    // Kept for the crash message of EndOnCrash.
    Append(state.faultText, 0, sizeof state.faultText, faultText);
    state.faultCount = count;
    return true;
}

static void ResetCounts(void)
{
    memset(state.counts, 0, sizeof state.counts);
    state.injected = 0;
    state.unflushed = 0;
    // Tracked handles are forgotten too, so a new start counts no earlier writes.
    memset(state.written, 0, sizeof state.written);
}

static void WriteError(const char* text, const char* faultText)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD put;
    WriteFile(err, text, (DWORD)strlen(text), &put, NULL);
    WriteFile(err, faultText, (DWORD)strlen(faultText), &put, NULL);
    WriteFile(err, "\n", 1, &put, NULL);
}

static size_t AppendLine(char* text, size_t length, size_t size, const char* name, unsigned long value)
{
    length = Append(text, length, size, name);
    length = Append(text, length, size, " ");
    length = AppendNumber(text, length, size, value, 10);
    return Append(text, length, size, "\n");
}

// A size of 0 returns 0 without touching text; functions never called are left out, while the
// injected and unflushed lines always appear.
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
    // Allows 64 bytes for each function's line and for the two closing lines.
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
    // The unwind entry of main's start gives its end as an offset from imageBase.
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
    char text[sizeof state.faultText + 64];
    size_t length = Append(text, 0, sizeof text, "fault injection: exception 0x");
    length = AppendNumber(text, length, sizeof text, info->ExceptionRecord->ExceptionCode, 16);
    length = Append(text, length, sizeof text, " with the faults: ");
    Append(text, length, sizeof text, state.faultText);
    WriteError(text, "");
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    // Not reached, since TerminateProcess ends the process first.
    return EXCEPTION_EXECUTE_HANDLER;
}

static bool Load(HMODULE self)
{
    static char faultText[1024];
    // An unset variable returns 0 and leaves the zeroed static buffer empty; a value too long
    // returns the size it needs, which is at least the buffer's.
    DWORD specLength = GetEnvironmentVariableA("TAMSEL_FAULT", faultText, sizeof faultText);
    DWORD traceLength = GetEnvironmentVariableA("TAMSEL_FAULT_TRACE", state.tracePath, sizeof state.tracePath);
    if (specLength >= sizeof faultText || traceLength >= sizeof state.tracePath) {
        WriteError("fault injection: TAMSEL_FAULT or TAMSEL_FAULT_TRACE too long", "");
        return false;
    }
    if (!Configure(faultText)) {
        WriteError("fault injection: TAMSEL_FAULT not understood: ", faultText);
        return false;
    }
    char calls[MAX_PATH * 2];
    DWORD callsLength = GetEnvironmentVariableA("TAMSEL_FAULT_CALLS", calls, sizeof calls);
    if (callsLength > 0 && callsLength < sizeof calls)
        state.calls = CreateFileA(calls, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    // A calls file that cannot be made turns into NULL, the one value LogCall and LoggingCalls
    // test for.
    if (state.calls == INVALID_HANDLE_VALUE)
        state.calls = NULL;
    PatchModules(self);
    SetUnhandledExceptionFilter(EndOnCrash);
    // Without either variable nothing counts until a test calls TamselFaultStart.
    if (specLength > 0 || traceLength > 0)
        ArmAtMain();
    return true;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    // Returning false from the attach makes the module's load fail.
    if (reason == DLL_PROCESS_ATTACH)
        return Load(self);
    if (reason == DLL_PROCESS_DETACH) {
        // Disarmed first, so calls made during teardown are neither counted nor failed.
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
    // Disarmed while reconfiguring; a rejected spec leaves it disarmed with the counts at zero.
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
    // The counts stay, for TamselFaultTrace.
    state.armed = false;
}

__declspec(dllexport) void TamselFaultPause(int paused)
{
    state.paused = paused != 0;
}

__declspec(dllexport) unsigned long TamselFaultTrace(char* text, unsigned long size)
{
    // The same text WriteTrace puts in the TAMSEL_FAULT_TRACE file.
    return TraceText(text, size);
}
