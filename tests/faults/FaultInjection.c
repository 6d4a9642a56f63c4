// A preload library that makes one chosen call of a libc function fail, so that a test can fail
// every call a program makes in turn and check what the program does about it.
//
//   TAMSEL_FAULT="FUNCTION N MODE ERROR"   the Nth call of FUNCTION (counted from main on) fails;
//       MODE once: that call only; from: that call and every later one. ERROR is an errno
//       name (EIO, EACCES, EINTR, ...) or, for read, pread, write and pwrite, "half": the call
//       moves half the bytes asked for (at least one). Allocations fail with ENOMEM. Up to four
//       faults, separated by commas ("close 2 once EIO, unlinkat 1 from EIO").
//   TAMSEL_FAULT_TRACE=PATH   at exit, writes "FUNCTION COUNT" for every function called,
//       "injected COUNT" (calls made to fail) and "unflushed COUNT" (of those, flushes and
//       closes of a written file: data may be lost unless the program reports the failure).
//   TAMSEL_FAULT_NO_TMPFILE=1   openat with O_TMPFILE fails with EOPNOTSUPP, as on a file
//       system without unnamed files (counted as a call all the same).
//
// A FUNCTION stands for every symbol of the same call: open and open64, fstatat and
// fstatat64, malloc for every allocation (malloc, calloc, realloc, aligned ones). Calls from
// the loader and the libraries' start-up, before main, are not counted. Uses no heap itself.
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "FaultSpec.h"

// The one list from which both the enum and the name table are generated, so an enumerator's value
// is always the index of its name. A function added here also needs a wrapper that passes its
// enumerator to Fails.
#define FUNCTIONS(X)                                                                                    \
    X(open) X(openat) X(read) X(pread) X(write) X(pwrite) X(close) X(fstat) X(fstatat) X(stat) X(lstat)  \
    X(access) X(faccessat) X(readlink) X(readlinkat) X(opendir) X(fdopendir) X(readdir) X(closedir) X(flock)         \
    X(fchmod) X(fchown) X(fsync) X(fdatasync) X(syncfs) X(linkat) X(renameat) X(unlinkat) X(mkdir)      \
    X(mkdirat) X(fgetxattr) X(fsetxattr) X(fremovexattr) X(flistxattr) X(getxattr) X(dup) X(fcntl)      \
    X(getentropy) X(malloc)

// Each name becomes f_name. functionCount follows the last one and sizes counts, functionNames and
// the trace buffer.
#define AS_ENUM(name) f_##name,
enum Function { FUNCTIONS(AS_ENUM) functionCount };
#define AS_NAME(name) #name,
// Indexed by enum Function. TakeFault searches it by exact name, so only these base names are
// accepted, never open64 or readdir64.
static const char* const functionNames[] = {FUNCTIONS(AS_NAME)};

// No errno value is negative, so this cannot clash with a real error. It marks a transfer that
// goes through with fewer bytes instead of failing.
enum { errorHalf = -1 };

// Sizes both state.faults and the FaultWords buffer handed to ReadFaults, so no more faults can be
// parsed than stored.
enum { faultsAllowed = 4 };

// One parsed fault. Strikes decides from call and from whether the current count hits it, and the
// first counted call has count 1.
struct Fault {
    enum Function function;
    unsigned long call;
    bool from;
    int error;  // an errno value, or errorHalf
};

// A single static object, zeroed before any constructor runs, so it needs no heap: nothing is
// armed, no fault is set and every count starts at zero.
static struct {
    // Set by CountedMain, so Fails ignores every call made before the program's main.
    bool armed;  // main has started
    struct Fault faults[faultsAllowed];
    int faultCount;
    // close and closedir read this after the real call, which may have overwritten errno.
    int error;  // of the fault that struck last
    bool noTmpfile;
    unsigned long counts[functionCount];
    unsigned long injected;
    unsigned long unflushed;
    // Descriptors from 1024 up are never marked, so a failed close of one is not counted as
    // unflushed.
    bool written[1024];  // by descriptor: written to since it was opened
} state;

// glibc's own allocator entry points, called directly so the allocation wrappers need no dlsym
// lookup.
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* pointer, size_t size);

// The next definition of symbol, the real function, looked up on the first call.
#define REAL(type, symbol)            \
    static __typeof__(type) real;     \
    if (!real)                        \
    real = (type)dlsym(RTLD_NEXT, symbol)

// Counts the call; true when it is to fail (errno is then set, unless it is to be short).
static bool Fails(enum Function function)
{
    // Start-up calls by the loader and libraries are neither counted nor failed, so the Nth call
    // means the same in every run.
    if (!state.armed)
        return false;
    // Every armed call is counted, struck or not, so the trace gives totals. Pre-increment makes
    // the first call after main number 1.
    unsigned long n = ++state.counts[function];
    // Faults are tried in the order given, and the first that strikes decides this call, so at
    // most one fault is injected per call.
    for (int i = 0; i < state.faultCount; ++i) {
        const struct Fault* fault = &state.faults[i];
        if (function != fault->function || !Strikes(n, fault->call, fault->from))
            continue;
        // Includes short transfers as well as outright failures.
        ++state.injected;
        state.error = fault->error;
        // A half fault leaves errno alone, because the wrapper still makes the real call, only
        // with fewer bytes.
        if (state.error != errorHalf)
            errno = state.error;
        return true;
    }
    return false;
}

// Reads state.error, so it must be asked right after the Fails of the same call, before another
// wrapped call can change it.
static bool Short(bool fails)
{
    return fails && state.error == errorHalf;
}

static size_t Half(size_t count)
{
    // For example 10 gives 5 and 3 gives 1. A count of 1 stays 1 and 0 stays 0, so at least one
    // byte moves whenever any was asked for.
    return count > 1 ? count / 2 : count;
}

static void MarkWritten(int fd, bool written)
{
    // Negative descriptors (failed opens) and those beyond the table are ignored.
    if (fd >= 0 && (size_t)fd < sizeof state.written)
        state.written[fd] = written;
}

static bool WasWritten(int fd)
{
    // Out-of-range descriptors read as unwritten.
    return fd >= 0 && (size_t)fd < sizeof state.written && state.written[fd];
}

// ---- configuration, start and trace

static void Refuse(const char* faultText)
{
    // Raw syscalls bypass this library's own write wrapper. _exit skips the destructor, so a
    // refused configuration leaves no trace and ends with status 125.
    static const char text[] = "fault injection: TAMSEL_FAULT not understood: ";
    // sizeof counts the terminating NUL, which is not written.
    syscall(SYS_write, 2, text, sizeof text - 1);
    syscall(SYS_write, 2, faultText, strlen(faultText));
    syscall(SYS_write, 2, "\n", 1);
    _exit(125);
}

static int ErrorNamed(const char* name)
{
    // The same string as half is checked here, then rejected in TakeFault unless the function
    // transfers bytes.
    if (strcmp(name, "half") == 0)
        return errorHalf;
    // Second names of the same values, which strerrorname_np does not give.
    if (strcmp(name, "ENOTSUP") == 0)
        return ENOTSUP;
    if (strcmp(name, "EWOULDBLOCK") == 0)
        return EWOULDBLOCK;
    // Tries each value from 1 to 255 against glibc's strerrorname_np, which gives NULL for values
    // without a name. An unknown name returns 0, which TakeFault rejects.
    for (int error = 1; error < 256; ++error) {
        const char* known = strerrorname_np(error);
        if (known && strcmp(known, name) == 0)
            return error;
    }
    return 0;
}

static bool TakeFault(const struct FaultWords* words, struct Fault* fault)
{
    // Ends at functionCount when no name matches, which the return value then refuses.
    int function = 0;
    while (function < functionCount && strcmp(functionNames[function], words->function) != 0)
        ++function;
    fault->function = (enum Function)function;
    fault->call = words->call;
    fault->from = words->from;
    fault->error = ErrorNamed(words->error);
    // Only these four calls move a byte count that can be halved. For example, "close 2 once half"
    // yields errorHalf with transfer false and is refused.
    bool transfer = function == f_read || function == f_pread || function == f_write || function == f_pwrite;
    return function < functionCount && fault->error != 0 && (fault->error != errorHalf || transfer);
}

// Runs when the library is loaded, before main, and before anything is armed.
__attribute__((constructor)) static void Configure(void)
{
    const char* noTmpfile = getenv("TAMSEL_FAULT_NO_TMPFILE");
    // Only the exact value "1" turns this on.
    state.noTmpfile = noTmpfile && strcmp(noTmpfile, "1") == 0;
    const char* faultText = getenv("TAMSEL_FAULT");
    // With no faults, calls are still counted once main starts, so a run can ask for only a trace.
    if (!faultText || !*faultText)
        return;
    struct FaultWords words[faultsAllowed];
    // Each entry is checked before faultCount is set. Refuse exits, so a run never starts with
    // only some of its faults.
    int count = ReadFaults(faultText, words, faultsAllowed);
    for (int i = 0; i < count; ++i)
        if (!TakeFault(&words[i], &state.faults[i]))
            Refuse(faultText);
    // Neither zero faults nor a negative count from a text that failed to parse is accepted.
    if (count <= 0)
        Refuse(faultText);
    state.faultCount = count;
}

typedef int (*MainFunction)(int, char**, char**);
// The program's own main, saved for CountedMain.
static MainFunction programMain;

static int CountedMain(int argc, char** argv, char** environment)
{
    // Arming here, just before main, is what keeps start-up calls out of the counts.
    state.armed = true;
    return programMain(argc, argv, environment);
}

// glibc's start routine, the one that calls main. The preloaded definition takes precedence, which
// lets the library put CountedMain in main's place.
int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtldFini)(void), void* stackEnd)
{
    typedef int (*Start)(MainFunction, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);
    REAL(Start, "__libc_start_main");
    programMain = main;
    // The real start routine runs unchanged except that it calls CountedMain.
    return real(CountedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

// Writes "name value\n" with no terminating NUL and returns the bytes added. The digits are
// produced lowest first and then reversed: 305 gives '5','0','3' and then "305". The do-while
// makes 0 print as "0", and 24 places hold any 64-bit value.
static size_t AppendLine(char* line, const char* name, unsigned long value)
{
    size_t length = strlen(name);
    memcpy(line, name, length);
    line[length++] = ' ';
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        line[length++] = digits[--count];
    line[length++] = '\n';
    return length;
}

// Runs on a normal exit only, not after _exit or a killing signal, which is why a run's outcome
// records whether a trace came. Raw syscalls keep its own open, write and close out of the counts
// and free of injected faults.
__attribute__((destructor)) static void WriteTrace(void)
{
    const char* path = getenv("TAMSEL_FAULT_TRACE");
    if (!path)
        return;
    // O_TRUNC replaces any trace a previous run left at the same path.
    int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // Allows 64 bytes per line: one line per function, plus the injected and unflushed lines.
    char text[64 * (functionCount + 2)];
    size_t length = 0;
    // Functions never called get no line.
    for (int function = 0; function < functionCount; ++function)
        if (state.counts[function])
            length += AppendLine(text + length, functionNames[function], state.counts[function]);
    length += AppendLine(text + length, "injected", state.injected);
    length += AppendLine(text + length, "unflushed", state.unflushed);
    syscall(SYS_write, fd, text, length);
    syscall(SYS_close, fd);
}

// ---- files

static int Opened(enum Function function, int folder, const char* path, int flags, mode_t mode)
{
    // Counted and possibly failed before the O_TMPFILE check, so a refused unnamed file still
    // counts as a call of open or openat.
    if (Fails(function))
        return -1;
    // O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared. A plain O_DIRECTORY
    // open does not match.
    if (state.noTmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // All four open symbols reach the real openat. open passes AT_FDCWD, and the mode is 0 when
    // the flags take none.
    REAL(int (*)(int, const char*, int, ...), "openat");
    int fd = real(folder, path, flags, mode);
    // A new descriptor starts unwritten, clearing any mark left by an earlier file with the same
    // number.
    MarkWritten(fd, false);
    return fd;
}

static mode_t ModeArgument(int flags, va_list arguments)
{
    // The mode argument exists only with O_CREAT or O_TMPFILE, and reading it otherwise would read
    // past the arguments given. It is taken as int because of variadic promotion.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        return (mode_t)va_arg(arguments, int);
    return 0;
}

// open and open64 both count as open.
#define OPEN(symbol, function)                                      \
    int symbol(const char* path, int flags, ...)                    \
    {                                                               \
        va_list arguments;                                          \
        va_start(arguments, flags);                                 \
        mode_t mode = ModeArgument(flags, arguments);               \
        va_end(arguments);                                          \
        return Opened(function, AT_FDCWD, path, flags, mode);       \
    }
// openat and openat64 both count as openat.
#define OPENAT(symbol)                                              \
    int symbol(int folder, const char* path, int flags, ...)        \
    {                                                               \
        va_list arguments;                                          \
        va_start(arguments, flags);                                 \
        mode_t mode = ModeArgument(flags, arguments);               \
        va_end(arguments);                                          \
        return Opened(f_openat, folder, path, flags, mode);         \
    }
OPEN(open, f_open)
OPEN(open64, f_open)
OPENAT(openat)
OPENAT(openat64)

ssize_t read(int fd, void* buffer, size_t count)
{
    // An errno fault returns -1 without touching the descriptor. A half fault reads Half(count)
    // bytes, for example 4096 asked gives at most 2048.
    bool fails = Fails(f_read);
    if (fails && !Short(fails))
        return -1;
    REAL(ssize_t (*)(int, void*, size_t), "read");
    return real(fd, buffer, Short(fails) ? Half(count) : count);
}

// pread and pread64 share one count.
#define PREAD(symbol)                                                                 \
    ssize_t symbol(int fd, void* buffer, size_t count, off_t offset)                  \
    {                                                                                 \
        bool fails = Fails(f_pread);                                                  \
        if (fails && !Short(fails))                                                   \
            return -1;                                                                \
        REAL(ssize_t (*)(int, void*, size_t, off_t), "pread");                        \
        return real(fd, buffer, Short(fails) ? Half(count) : count, offset);          \
    }
PREAD(pread)
PREAD(pread64)

ssize_t write(int fd, const void* bytes, size_t count)
{
    // Same choice as read. Only a write that moved bytes marks the descriptor, so a failed or
    // empty write leaves a later failed close out of unflushed.
    bool fails = Fails(f_write);
    if (fails && !Short(fails))
        return -1;
    REAL(ssize_t (*)(int, const void*, size_t), "write");
    ssize_t put = real(fd, bytes, Short(fails) ? Half(count) : count);
    if (put > 0)
        MarkWritten(fd, true);
    return put;
}

// pwrite and pwrite64 share one count and mark the descriptor alike.
#define PWRITE(symbol)                                                                \
    ssize_t symbol(int fd, const void* bytes, size_t count, off_t offset)             \
    {                                                                                 \
        bool fails = Fails(f_pwrite);                                                 \
        if (fails && !Short(fails))                                                   \
            return -1;                                                                \
        REAL(ssize_t (*)(int, const void*, size_t, off_t), "pwrite");                 \
        ssize_t put = real(fd, bytes, Short(fails) ? Half(count) : count, offset);    \
        if (put > 0)                                                                  \
            MarkWritten(fd, true);                                                    \
        return put;                                                                   \
    }
PWRITE(pwrite)
PWRITE(pwrite64)

// On Linux a close that fails has released the descriptor all the same.
int close(int fd)
{
    // A struck close counts as unflushed only if the descriptor had bytes written since it was
    // opened.
    bool fails = Fails(f_close);
    if (fails && WasWritten(fd))
        ++state.unflushed;
    // Cleared before the real close, so the number starts clean for whoever gets it next.
    MarkWritten(fd, false);
    REAL(int (*)(int), "close");
    // The real close runs even when the call is made to fail, so the descriptor is released as the
    // comment above says, and only the result is faked.
    int result = real(fd);
    if (!fails)
        return result;
    // A half fault cannot reach close, since TakeFault refuses it, so state.error is a real errno
    // here.
    errno = state.error;
    return -1;
}

// Each symbol looks up its own real definition through #symbol. The 64 forms share the count of
// their base name.
#define STAT(symbol, function, type)                          \
    int symbol(const char* path, struct type* info)           \
    {                                                         \
        if (Fails(function))                                  \
            return -1;                                        \
        REAL(int (*)(const char*, struct type*), #symbol);    \
        return real(path, info);                              \
    }
// lstat keeps a count separate from stat.
STAT(stat, f_stat, stat)
STAT(stat64, f_stat, stat64)
STAT(lstat, f_lstat, stat)
STAT(lstat64, f_lstat, stat64)

#define FSTAT(symbol, type)                                   \
    int symbol(int fd, struct type* info)                     \
    {                                                         \
        if (Fails(f_fstat))                                   \
            return -1;                                        \
        REAL(int (*)(int, struct type*), #symbol);            \
        return real(fd, info);                                \
    }
FSTAT(fstat, stat)
FSTAT(fstat64, stat64)

#define FSTATAT(symbol, type)                                                 \
    int symbol(int folder, const char* path, struct type* info, int flags)    \
    {                                                                         \
        if (Fails(f_fstatat))                                                 \
            return -1;                                                        \
        REAL(int (*)(int, const char*, struct type*, int), #symbol);          \
        return real(folder, path, info, flags);                               \
    }
FSTATAT(fstatat, stat)
FSTATAT(fstatat64, stat64)

// Calls that fail without doing anything: the function, its parameters, and the arguments.
#define PLAIN(result, symbol, function, parameters, arguments) \
    result symbol parameters                                   \
    {                                                          \
        if (Fails(function))                                   \
            return -1;                                         \
        REAL(result(*) parameters, #symbol);                   \
        return real arguments;                                 \
    }
PLAIN(int, access, f_access, (const char* path, int how), (path, how))
PLAIN(int, faccessat, f_faccessat, (int folder, const char* path, int how, int flags), (folder, path, how, flags))
PLAIN(ssize_t, readlink, f_readlink, (const char* path, char* text, size_t size), (path, text, size))
PLAIN(ssize_t, readlinkat, f_readlinkat, (int folder, const char* path, char* text, size_t size),
      (folder, path, text, size))
PLAIN(int, flock, f_flock, (int fd, int operation), (fd, operation))
PLAIN(int, fchmod, f_fchmod, (int fd, mode_t mode), (fd, mode))
PLAIN(int, fchown, f_fchown, (int fd, uid_t owner, gid_t group), (fd, owner, group))
PLAIN(int, linkat, f_linkat, (int fromFolder, const char* from, int toFolder, const char* to, int flags),
      (fromFolder, from, toFolder, to, flags))
PLAIN(int, renameat, f_renameat, (int fromFolder, const char* from, int toFolder, const char* to),
      (fromFolder, from, toFolder, to))
PLAIN(int, unlinkat, f_unlinkat, (int folder, const char* path, int flags), (folder, path, flags))
PLAIN(int, mkdir, f_mkdir, (const char* path, mode_t mode), (path, mode))
PLAIN(int, mkdirat, f_mkdirat, (int folder, const char* path, mode_t mode), (folder, path, mode))
PLAIN(ssize_t, fgetxattr, f_fgetxattr, (int fd, const char* name, void* value, size_t size), (fd, name, value, size))
PLAIN(int, fsetxattr, f_fsetxattr, (int fd, const char* name, const void* value, size_t size, int flags),
      (fd, name, value, size, flags))
PLAIN(int, fremovexattr, f_fremovexattr, (int fd, const char* name), (fd, name))
PLAIN(ssize_t, getxattr, f_getxattr, (const char* path, const char* name, void* value, size_t size),
      (path, name, value, size))
PLAIN(ssize_t, flistxattr, f_flistxattr, (int fd, char* list, size_t size), (fd, list, size))
PLAIN(int, dup, f_dup, (int fd), (fd))
// The random source of the names of temporary files.
PLAIN(int, getentropy, f_getentropy, (void* bytes, size_t count), (bytes, count))

// A failed flush may lose data that the program believes written.
#define FLUSH(symbol, function)                 \
    int symbol(int fd)                          \
    {                                           \
        if (Fails(function)) {                  \
            ++state.unflushed;                  \
            return -1;                          \
        }                                       \
        REAL(int (*)(int), #symbol);            \
        return real(fd);                        \
    }
FLUSH(fsync, f_fsync)
FLUSH(fdatasync, f_fdatasync)
FLUSH(syncfs, f_syncfs)

#define FCNTL(symbol)                                         \
    int symbol(int fd, int command, ...)                      \
    {                                                         \
        va_list arguments;                                    \
        va_start(arguments, command);                         \
        void* argument = va_arg(arguments, void*);            \
        va_end(arguments);                                    \
        if (Fails(f_fcntl))                                   \
            return -1;                                        \
        REAL(int (*)(int, int, ...), #symbol);                \
        return real(fd, command, argument);                   \
    }
FCNTL(fcntl)
FCNTL(fcntl64)

// ---- folders

DIR* opendir(const char* path)
{
    // errno was set by Fails.
    if (Fails(f_opendir))
        return NULL;
    REAL(DIR* (*)(const char*), "opendir");
    return real(path);
}

// On failure the descriptor stays the caller's.
DIR* fdopendir(int fd)
{
    // Counted as its own function, apart from opendir.
    if (Fails(f_fdopendir))
        return NULL;
    REAL(DIR* (*)(int), "fdopendir");
    return real(fd);
}

// NULL is also how readdir ends a listing. A caller that does not check errno sees a struck
// readdir as a listing that stops early.
#define READDIR(symbol, type)                         \
    struct type* symbol(DIR* listing)                 \
    {                                                 \
        if (Fails(f_readdir))                         \
            return NULL;                              \
        REAL(struct type* (*)(DIR*), #symbol);        \
        return real(listing);                         \
    }
// readdir and readdir64 share one count.
READDIR(readdir, dirent)
READDIR(readdir64, dirent64)

int closedir(DIR* listing)
{
    // As with close, the real closedir always runs and frees the stream, and only the result is
    // failed.
    bool fails = Fails(f_closedir);
    REAL(int (*)(DIR*), "closedir");
    int result = real(listing);
    if (!fails)
        return result;
    errno = state.error;
    return -1;
}

// ---- memory

void* malloc(size_t size)
{
    // ENOMEM replaces whatever error the fault named, so the allocators only ever report ENOMEM.
    if (Fails(f_malloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    // Counts as malloc, as do the calls below.
    if (Fails(f_malloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size)
{
    // A struck realloc returns NULL before the real call, so the old block stays allocated and
    // unchanged, as realloc's contract requires on failure.
    if (Fails(f_malloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(pointer, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    if (Fails(f_malloc)) {
        errno = ENOMEM;
        return NULL;
    }
    // Found through dlsym, unlike the three above, which call glibc's internal entry points.
    REAL(void* (*)(size_t, size_t), "aligned_alloc");
    return real(alignment, size);
}

int posix_memalign(void** pointer, size_t alignment, size_t size)
{
    // posix_memalign reports the error as its return value and leaves errno and *pointer
    // untouched.
    if (Fails(f_malloc))
        return ENOMEM;
    REAL(int (*)(void**, size_t, size_t), "posix_memalign");
    return real(pointer, alignment, size);
}
