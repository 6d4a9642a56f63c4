#pragma once

// The file layer: the one place that speaks to the operating system (POSIX or Win32, ANSI
// paths), and knows nothing of archives. It promises:
// - files read through one buffer (InputFile.h), only regular files, never blocking on a FIFO;
// - a target either replaced whole or left exactly as it was (SafeFile.h), with its owner,
//   permissions and links kept, two writers of this program kept apart, another program's
//   change seen before it is lost, and what a killed writer left removed by the next one;
// - folders opened and walked by handle, so that no path swapped meanwhile leads elsewhere;
// - paths split by character in the system's code page (Characters.h);
// - every failure as a CommandError with one of the system's texts (ErrorTexts.h).
// What the bytes mean, which names an archive may hold and where its members go is left to
// archive/ and to the programs. Above this layer everything is portable.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Tells files apart even when two names lead to the same one (hard links; on Windows letter
// case and short names): POSIX's device and inode, Windows' volume serial and file index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

struct NativeFile {
    std::intptr_t handle = -1;  // a descriptor on POSIX, a HANDLE on Windows; -1 when closed
    // POSIX: of a file the safe writer made, learnt as it was made, so that its removal, which
    // checks the name against it, needs no later call that may fail. Zero when not known.
    FileIdentity identity;

    NativeFile() = default;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    NativeFile(NativeFile&& other) noexcept : handle(other.handle), identity(other.identity) { other.handle = -1; }
    NativeFile& operator=(NativeFile&& other) noexcept;
    ~NativeFile();
};

bool IsOpen(const NativeFile& file);

// Reading. Only a regular file is opened, and without blocking: a folder, a FIFO or a device
// is refused at once.
bool OpenForReading(const std::string& path, NativeFile& file);
bool GetFileLength(const NativeFile& file, std::uint64_t& length);
// Reads up to count bytes at offset; returns how many arrived (0 at the end or on an error).
std::size_t ReadNativeAt(const NativeFile& file, std::uint64_t offset, void* buffer, std::size_t count);

// An open folder that files are created in and renamed within, whatever later happens to the
// path that led to it. On POSIX a descriptor; on Windows, where calls take paths, the path
// and, for folders opened one by one (extract), a handle that keeps the folder from being
// renamed or deleted while it is held.
struct NativeFolder {
    std::intptr_t handle = -1;
    std::string path;  // with its trailing separator, "" for the current folder

    NativeFolder() = default;
    NativeFolder(const NativeFolder&) = delete;
    NativeFolder& operator=(const NativeFolder&) = delete;
    NativeFolder(NativeFolder&& other) noexcept : handle(other.handle), path(std::move(other.path)) { other.handle = -1; }
    NativeFolder& operator=(NativeFolder&& other) noexcept;
    ~NativeFolder();
};

// What a file is and how it stands: the same file, of the same length, last written at the
// same time. A rewriting writer compares the file it read with what stands under the target's
// name when it replaces it, so that no change of another program's is lost unseen.
struct FileVersion {
    FileIdentity identity;
    std::uint64_t length = 0;
    std::int64_t written = 0;  // POSIX: the modification time in ns; Windows: the last write time
    bool operator==(const FileVersion&) const = default;
};

// Opens the file at path as OpenForReading does and holds it against every other writer of
// this program until it is closed (POSIX: flock on it; Windows: LockFileEx on a byte far past
// the end of any archive), waiting while another holds it. The lock is on the file, not its name: one granted on a file that the writer before
// has meanwhile replaced is let go, and the file now at path held instead. Where the file
// system keeps no locks, the file is opened unheld; the check of its version before the replace
// still stands. version: the held file as it was when it was held.
bool OpenHeldForReading(const std::string& path, NativeFile& file, FileVersion& version);

// A folder named by the user; links on the way are followed.
bool OpenFolder(const std::string& path, NativeFolder& folder);

// OpenForReading for the file name in folder; a link there is followed, as a path's would be.
bool OpenForReadingIn(const NativeFolder& folder, const std::string& name, NativeFile& file);

// notOpened: something stands at the name (a folder, as far as can be told) but cannot be
// opened; failed: nothing stands there and the folder could not be made.
enum class FolderOpening { opened, created, link, notFolder, notOpened, failed };
// The folder name inside parent, made when missing. Never follows a link: on POSIX every
// lookup starts from parent's descriptor, on Windows a link (ReparsePoints.h) is refused. On
// Windows a name that ends in a lone lead byte of the code page is refused (failed): joined
// with the '\' after it, it would be another name.
FolderOpening OpenSubfolder(const NativeFolder& parent, std::string_view name, NativeFolder& child);

// The folder of the file at targetPath and the file's name in it. On POSIX a target that is a
// symbolic link is followed to the file it points to, which is then the one written, where the
// kernel's rule for links in shared folders (fs.protected_symlinks) would follow it: in a folder
// that is sticky and writable by others, only a link of the caller's own or of the folder's
// owner. A link that leads to nothing is refused.
bool OpenFolderOfTarget(const std::string& targetPath, NativeFolder& folder, std::string& name);

// What stands under the name a safe writer is to replace, in the folder OpenFolderOfTarget gave:
// nothing, a regular file the process may write itself (POSIX: faccessat with the effective
// ids, so root as the system allows it; Windows: not read-only), one it may not, or something
// that is no regular file (a folder, a device, a FIFO). failed: it cannot be told.
enum class TargetState { absent, writable, readOnly, notFile, failed };
TargetState CheckTarget(const NativeFolder& folder, const std::string& name);

// Writing, for the safe writer. Each step can fail. Every temporary file is named by
// TemporaryName.h's rule, carries a mark that only this program sets, and, while its writer
// runs, is kept from being taken for debris (a lock on POSIX, no sharing on Windows).
//
// A new file in folder: without a name where the system allows (Linux's O_TMPFILE; name stays
// empty), otherwise under a fresh temporary name.
bool CreateTemporaryFile(const NativeFolder& folder, NativeFile& file, std::string& name);
bool WriteNative(NativeFile& file, const void* bytes, std::size_t count);
bool FlushToDisk(NativeFile& file);

enum class CommitOutcome {
    done,               // the file stands complete under targetName
    failed,             // targetName is as it was
    writtenNotClosed,   // the file stands under targetName, but its close reported an error
    writtenNotFlushed,  // the file stands under targetName, but its name may not survive a crash
    // Windows: the file stands under targetName, but the old file it replaced stays beside it
    // under a temporary name, which could neither be removed nor marked for the clean-up; its
    // full path is in oldCopy.
    writtenOldCopyLeft,
    // POSIX: targetName is as it was; the new file could not be given the old one's owner.
    ownerNotKept,
    changed,  // targetName is as it was, but no longer the file of unchangedSince
    // Windows: a replace failed halfway, and the old file could not go back to its name: it
    // stands under the backup name, whose full path is in oldCopy; nothing stands under
    // targetName. Undoes itself as failed does.
    oldCopyLeft,
};
// Everything after the last byte is in file (and flushed, when the writer flushes): the
// attributes of the file it replaces (POSIX: permission bits, owner, group and access ACL, as
// far as the process may set them, but the owner always, else ownerNotKept; never wider than
// they were; with keepAttributes false, or where nothing stands under targetName, those of a
// new file there), the name, the close, the replacement of targetName in one step and, with
// flushFolder, the flush of that step. Only a missing target is a new file, and only a regular
// file is replaced (keepAttributes): any other failure to learn its attributes is failed. On
// failed and ownerNotKept, it undoes itself everything after the close and clears
// temporaryName; the file, if still open, is left to DiscardTemporaryFile. With unchangedSince,
// the target must be that version of a file at the replace (a missing one is changed too);
// else the outcome is changed, which undoes itself as failed does.
CommitOutcome CommitTemporaryFile(const NativeFolder& folder, NativeFile& file, std::string& temporaryName,
                                  const std::string& targetName, bool keepAttributes, bool flushFolder,
                                  const FileVersion* unchangedSince, std::string& oldCopy);
// A writer that did not commit: its file is removed, whatever name it got, and closed. Runs in
// a destructor: never throws.
void DiscardTemporaryFile(const NativeFolder& folder, NativeFile& file, const std::string& temporaryName) noexcept;

// Removes the temporary files in folder that writers which no longer run left behind: names
// of TemporaryName.h's rule, regular files that carry the writer's mark (POSIX: the mode
// 01600, of this user, one link, unlocked; Windows: not open in any process).
void RemoveDebrisIn(const NativeFolder& folder);
// Fills bytes from the system's random source (getentropy on POSIX, the system's preferred
// generator on Windows): not a generator of this process's own, so two processes started in
// the same clock tick, or forked from one, draw different bytes. False when the source fails.
bool FillRandom(void* bytes, std::size_t count);

// Paths split by character (Characters.h) at '/' on POSIX, at '\', '/' and ':' on Windows.
// The folder part of a path, with its trailing separator ("" for a bare name).
std::string FolderPart(const std::string& path);
// The part after the last separator.
std::string BaseNamePart(const std::string& path);
// True when the last character of path is a separator.
bool EndsInSeparator(std::string_view path);

#ifdef _WIN32
inline constexpr char pathSeparator = '\\';
#else
inline constexpr char pathSeparator = '/';
#endif
// The parts of a relative path that stays inside the folder it is taken in, split as above,
// with "." and empty parts left out; false for an absolute path, one with a drive, and one
// with a ".." part.
bool PartsInsideFolder(std::string_view path, std::vector<std::string_view>& parts);
// path as the beginning of the paths inside it: with a trailing separator, "" for the current
// folder.
std::string FolderPrefix(const std::string& path);
// folder and name with one separator between them.
std::string JoinPath(const std::string& folder, std::string_view name);

// Test hooks: none. Every failure the tests make is one of a real call to the system, failed
// by the test programs' own stand-ins (tests/support/FailingCalls.h) or by the fault libraries
// of the sweeps (tests/faults, tests/injection). Another program's action at a given moment
// runs in such a stand-in just before the call; the replace calls' arguments and a reparse
// tag that wine cannot make are kept and shown there too.
