#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FileSystem.h"

// Writes a file so that its target is either left exactly as it was or replaced whole: the
// bytes go to a new file in the target's folder, which is flushed to disk, closed and only
// then renamed over the target. A writer destroyed before Commit removes its temporary file.
// On Linux the new file has no name until it is complete, so not even a killed process
// leaves one behind; elsewhere the next writer into the same folder removes what writers that
// no longer run have left (TemporaryName.h's rule and a mark that only the writer sets tell
// those files from others).
//
// Every failure raises a CommandError "File couldn't be written:\n" + the target path; where
// the target is read-only for the caller, or (POSIX) the new file cannot be given the old
// one's owner, with a line after the path that says so.
struct SafeFileWriter {
    // The file at targetPath. On POSIX a target that is a symbolic link is followed where the
    // kernel's rule for shared folders would follow it (a link to nothing is refused), and the
    // new file keeps the permission bits, owner, group and access ACL of the one it replaces
    // as far as the process may set them, the owner always. A target that is no regular file,
    // or that the caller may not write, is refused before anything is made.
    explicit SafeFileWriter(const std::string& targetPath);
    // The file name inside folder, which must outlive the writer; shownPath is for messages.
    // A new file with the system's default permissions, whatever name had before.
    SafeFileWriter(const NativeFolder& folder, std::string name, std::string shownPath);
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();

    std::string targetPath;
    NativeFolder ownFolder;
    const NativeFolder* folder = &ownFolder;
    std::string targetName;
    std::string temporaryName;  // empty while the file has no name
    bool keepAttributes = true;
    NativeFile file;
    std::vector<std::uint8_t> pending;
    bool committed = false;
    // Off: still all or nothing whatever happens to the process, but not flushed to disk
    // before the rename; for writers of many small files (viv extract), as tar writes them.
    bool flushToDisk = true;
    // A writer that rewrites what it read: the version it read (OpenHeldForReading). The commit
    // refuses with "File changed while it was read:\n" + the target path, leaving the target as
    // it is, when another program has replaced or changed the file since.
    std::optional<FileVersion> unchangedSince;
};

void Write(SafeFileWriter& writer, const void* bytes, std::size_t count);
void Commit(SafeFileWriter& writer);

// The whole of bytes as the new content of path.
void WriteFileSafely(const std::string& path, const void* bytes, std::size_t count);
