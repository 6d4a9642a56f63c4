// The safe writer's file on POSIX, from its creation to its replacing the target, and the
// clean-up of what killed writers left.
//
// The mark of a temporary file of ours is its mode, 01600: the sticky bit, which no user's file
// has in practice, with read and write for the owner alone. A file system that cannot hold it
// (FAT, exFAT; the sticky bit on macOS and FreeBSD) refuses it or drops it: the file is then
// written unmarked, and a killed writer's file there stays for the user to remove, as a killed
// copy's would. A named temporary file carries it
// from its creation; a file made without a name (O_TMPFILE) gets it before it ever takes a
// temporary name, and needs none if it goes straight to a free target name. It takes its final
// mode, owner and ACL only at the last step before it takes the target's name, and the mark
// again if that step fails. The clean-up removes nothing else, so a user's file that happens
// to have a name of the rule is never touched.

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FileAttributesPosix.h"
#include "FileSystemDetail.h"
#include "FileSystemPosix.h"
#include "TemporaryName.h"

namespace {
constexpr mode_t markMode = S_ISVTX | S_IRUSR | S_IWUSR;
constexpr int nameAttempts = 100;

bool CarriesMark(const struct stat& info)
{
    return S_ISREG(info.st_mode) && (info.st_mode & 07777) == markMode && info.st_uid == ::geteuid() &&
           info.st_nlink == 1;
}

// A writer holds an exclusive lock on its file while it has a temporary name; the clean-up
// removes only what it can lock itself. Exclusive, never shared: on CIFS flock becomes a
// byte-range lock, and a shared one would deny the writer's own writes. Where the file system
// keeps no locks (ENOLCK), neither side gets one and the clean-up removes nothing.
bool LockAgainstCleanUp(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK;
}

// Removes name when it still leads to file, never another file put under the name meanwhile:
// the name is checked against the identity learnt when the file was made (asked for now only
// where that failed). Called while the file is open, so that its inode cannot have gone to
// another file. True when the name no longer leads to the file.
bool RemovedIfOurs(int folder, const NativeFile& file, const char* name) noexcept
{
    FileIdentity mine = file.identity;
    struct stat info;
    if (mine == FileIdentity()) {
        if (::fstat(Descriptor(file), &info) != 0)
            return false;
        mine = IdentityOf(info);
    }
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (IdentityOf(info) != mine)
        return true;
    return ::unlinkat(folder, name, 0) == 0 || errno == ENOENT;
}

// A file that had taken its final attributes and then failed: the mark again, so that a later
// clean-up recognises it if it cannot be removed now. The owner is given back first (a no-op
// when it is ours): only our own files carry the mark.
void MarkAgain(int fd) noexcept
{
    if (::fchown(fd, ::geteuid(), static_cast<gid_t>(-1)) != 0 || ::fchmod(fd, markMode) != 0) {
        // Nothing more to try: the file is removed next, if it can be.
    }
}

enum class Claim { claimed, taken, failed };

// A clean-up of another process may have taken the new file for debris before it was locked:
// then that clean-up holds it, or the name no longer leads to it, and the name counts as taken.
// The file's identity is learnt first, so that whatever fails after, the file can be removed.
Claim ClaimCandidate(int folder, NativeFile& made, const std::string& name)
{
    const int fd = Descriptor(made);
    struct stat mine, named;
    if (::fstat(fd, &mine) != 0)
        return Claim::failed;
    made.identity = IdentityOf(mine);
    if (!LockAgainstCleanUp(fd))
        return errno == EWOULDBLOCK ? Claim::taken : Claim::failed;
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Claim::taken : Claim::failed;
    if (!SameFile(mine, named))
        return Claim::taken;
    // The umask or a default ACL of the folder may have narrowed the mode it was made with.
    if ((mine.st_mode & 07777) != markMode && ::fchmod(fd, markMode) != 0 && !ModeRefused(errno))
        return Claim::failed;
    return Claim::claimed;
}

bool CreateNamedTemporaryFile(const NativeFolder& folder, NativeFile& file, std::string& name)
{
    const int dir = Descriptor(folder);
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        std::string candidate;
        if (!RandomTemporaryName(candidate))
            return false;
        int fd = ::openat(dir, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, markMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        NativeFile made;
        Adopt(made, fd);
        switch (ClaimCandidate(dir, made, candidate)) {
        case Claim::claimed:
            file = std::move(made);
            name = candidate;
            return true;
        case Claim::taken:
            continue;
        case Claim::failed:
            // What it made, it removes before it gives up.
            RemovedIfOurs(dir, made, candidate.c_str());
            return false;
        }
    }
    return false;
}

enum class Creation { made, notMade, failed };

// Linux: a file with no name at all until it is complete, so a killed run leaves nothing. It
// is named later through /proc, which needs no privilege (unlike AT_EMPTY_PATH). Made with the
// mode every new file gets here (umask, a default ACL of the folder), which it keeps when it
// goes straight to a free target name. notMade: a named file is to be made instead.
Creation CreateUnnamedFile(const NativeFolder& folder, NativeFile& file)
{
#ifdef O_TMPFILE
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    if (!procMounted)
        return Creation::notMade;
    int fd = ::openat(Descriptor(folder), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return Creation::notMade;
    NativeFile made;
    Adopt(made, fd);
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return Creation::failed;
    made.identity = IdentityOf(info);
    file = std::move(made);
    return Creation::made;
#else
    (void)folder;
    (void)file;
    return Creation::notMade;
#endif
}

// An unnamed file that must take a temporary name (its target exists): the mark, then the
// lock, then the name, so that it is never seen without them. newFileMode is the mode it was
// made with.
bool GiveTemporaryName(int folder, int fd, std::string& name, mode_t& newFileMode)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || (::fchmod(fd, markMode) != 0 && !ModeRefused(errno)) || !LockAgainstCleanUp(fd))
        return false;
    newFileMode = info.st_mode & 0777;
    const std::string source = ProcPath(fd);
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        std::string candidate;
        if (!RandomTemporaryName(candidate))
            return false;
        if (::linkat(AT_FDCWD, source.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A named file keeps its name. An unnamed one with nothing to take after goes straight to the
// target's name when it is free (the common case for extract): complete as it appears, and no
// rename; otherwise it takes a temporary name. newFileMode: the mode of a new file here, where
// nothing old is replaced.
bool NameTemporaryFile(int folder, const NativeFile& file, const std::string& targetName, bool replacesOld,
                       std::string& name, bool& inPlace, mode_t& newFileMode)
{
    inPlace = false;
    if (!name.empty())
        return replacesOld || NewFileModeIn(folder, newFileMode);
    if (!replacesOld) {
        if (::linkat(AT_FDCWD, ProcPath(Descriptor(file)).c_str(), folder, targetName.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            name = targetName;
            inPlace = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return GiveTemporaryName(folder, Descriptor(file), name, newFileMode);
}

// A duplicate of file's descriptor, made before the file takes a name so that its failure
// leaves nothing behind. It keeps the lock (which belongs to the open file, not to a
// descriptor) and the file itself for what comes after the close, which still reports what
// some file systems report only then (NFS: a late write error).
bool Duplicate(const NativeFile& file, NativeFile& held)
{
    int copy = ::fcntl(Descriptor(file), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    Adopt(held, copy);
    held.identity = file.identity;
    return true;
}

// Closes file, whose duplicate holds it still.
bool CloseHeld(NativeFile& file)
{
    int result = ::close(Descriptor(file));
    file.handle = -1;
    return result == 0;
}

bool ReplaceFileIn(int folder, const std::string& from, const std::string& to)
{
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

// The new name lasts through a crash once the folder is flushed. A folder that may be written
// but not read (a drop folder, 0733) cannot be opened for it: then the whole file system is,
// through the file. A file system that does not flush folders says EINVAL.
bool FlushFolder(int folder, int fileFd)
{
    int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return ::syncfs(fileFd) == 0;
    bool flushed = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    ::close(fd);
    return flushed;
}

// done while the target is still the file that was read (or none was); changed when another
// program replaced, changed or removed it since; failed when that cannot be told.
CommitOutcome CheckUnchanged(int folder, const std::string& name, const FileVersion* version)
{
    if (!version)
        return CommitOutcome::done;
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? CommitOutcome::changed : CommitOutcome::failed;
    return VersionOf(info) == *version ? CommitOutcome::done : CommitOutcome::changed;
}

// After the close failed or a later step did: the file is removed while still held. A target
// linked in place that cannot be removed stands complete, and that is what is reported.
CommitOutcome Undo(int folder, const NativeFile& held, std::string& name, bool inPlace)
{
    bool gone = RemovedIfOurs(folder, held, name.c_str());
    name.clear();
    return inPlace && !gone ? CommitOutcome::writtenNotClosed : CommitOutcome::failed;
}

void RemoveIfDebris(int folder, const std::string& name)
{
    // The mark is checked before anything is opened: no device, FIFO or other user's file is.
    struct stat named, opened, again;
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !CarriesMark(named))
        return;
    // Opened for writing, which the file's mode lets its owner: on NFS, where flock is a
    // byte-range lock, an exclusive one needs it. A lock that cannot be had means "cannot tell":
    // the file stays.
    int fd = ::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::fstat(fd, &opened) == 0 && SameFile(opened, named) && CarriesMark(opened) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(again, opened))
        ::unlinkat(folder, name.c_str(), 0);
    ::close(fd);
}
}  // namespace

bool CreateTemporaryFile(const NativeFolder& folder, NativeFile& file, std::string& name)
{
    name.clear();
    switch (CreateUnnamedFile(folder, file)) {
    case Creation::made:
        return true;
    case Creation::failed:
        return false;
    case Creation::notMade:
        break;
    }
    return CreateNamedTemporaryFile(folder, file, name);
}

bool WriteNative(NativeFile& file, const void* bytes, std::size_t count)
{
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t put = ::write(Descriptor(file), next, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        next += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

bool FlushToDisk(NativeFile& file)
{
    return ::fsync(Descriptor(file)) == 0;
}

CommitOutcome CommitTemporaryFile(const NativeFolder& folder, NativeFile& file, std::string& temporaryName,
                                  const std::string& targetName, bool keepAttributes, bool flushFolder,
                                  const FileVersion* unchangedSince, std::string& oldCopy)
{
    (void)oldCopy;  // a rename leaves no old copy
    const int dir = Descriptor(folder);
    FileAttributes wanted;
    if (keepAttributes && !ReadAttributes(dir, targetName, wanted))
        return CommitOutcome::failed;
    // Until the close, a failure leaves the file to DiscardTemporaryFile; in place, temporaryName
    // is the target's name.
    bool inPlace = false;
    mode_t newFileMode = 0;
    NativeFile held;
    // A file that rewrites what was read replaces it by a rename, after the last look at it.
    const bool replacesOld = wanted.ofOldFile || unchangedSince;
    if (!Duplicate(file, held) ||
        !NameTemporaryFile(dir, file, targetName, replacesOld, temporaryName, inPlace, newFileMode))
        return CommitOutcome::failed;
    if (!CloseHeld(file))
        return Undo(dir, held, temporaryName, inPlace);
    if (!inPlace) {
        if (!wanted.ofOldFile)
            wanted.mode = newFileMode;
        const AttributesSet set = SetAttributes(Descriptor(held), wanted);
        CommitOutcome unchanged = CommitOutcome::done;
        if (set != AttributesSet::set ||
            (unchanged = CheckUnchanged(dir, targetName, unchangedSince)) != CommitOutcome::done ||
            !ReplaceFileIn(dir, temporaryName, targetName)) {
            MarkAgain(Descriptor(held));
            const CommitOutcome undone = Undo(dir, held, temporaryName, false);
            if (set == AttributesSet::ownerNotKept)
                return CommitOutcome::ownerNotKept;
            return unchanged == CommitOutcome::done ? undone : unchanged;
        }
    }
    temporaryName.clear();
    if (flushFolder && !FlushFolder(dir, Descriptor(held)))
        return CommitOutcome::writtenNotFlushed;
    return CommitOutcome::done;
}

void DiscardTemporaryFile(const NativeFolder& folder, NativeFile& file, const std::string& temporaryName) noexcept
{
    // Removed before it is closed: until then its lock keeps every clean-up away from it.
    if (IsOpen(file) && !temporaryName.empty())
        RemovedIfOurs(Descriptor(folder), file, temporaryName.c_str());
    file = NativeFile();
}

// Needed even where new files have no name until they are complete (O_TMPFILE): a file that
// replaces an existing one takes a temporary name for its rename, and runs elsewhere (no
// /proc, a file system without O_TMPFILE) name every file; a killed run leaves those.
void RemoveDebrisIn(const NativeFolder& folder)
{
    int fd = ::openat(Descriptor(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return;
    }
    std::vector<std::string> candidates;
    while (const dirent* item = ::readdir(listing))
        if (IsTemporaryName(item->d_name))
            candidates.emplace_back(item->d_name);
    ::closedir(listing);
    for (const std::string& name : candidates)
        RemoveIfDebris(Descriptor(folder), name);
}
