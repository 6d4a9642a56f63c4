#pragma once

#include <functional>
#include <string>

#include "DirectoryReader.h"
#include "InputFile.h"
#include "Progress.h"
#include "SafeFile.h"

// An archive opened for reading: its directory read by the core's reader, its data left on
// disk and copied out member by member.
struct ArchiveInput {
    std::string path;
    InputFile input;
    VivDirectory directory;
    FileVersion version;  // as it was read, for an archive opened to be rewritten
};

// Opens and reads the directory; refuses, as the editor does, a file that cannot be opened
// and a damaged one. Raises CommandError.
void OpenArchive(const std::string& path, ArchiveInput& archive);
// The same for an archive to be rewritten: held against the other writers of this program
// until it is closed, which may mean waiting for one (OpenHeldForReading).
void OpenArchiveToRewrite(const std::string& path, ArchiveInput& archive);

// Copies size bytes from offset of the archive to the writer, in chunks.
void CopyFromArchive(ArchiveInput& archive, std::uint32_t offset, std::uint32_t size, SafeFileWriter& writer,
                     Progress& progress);

// Copies a loose file of the given size, opened by open, to the writer, in chunks; raises "File
// changed while it was read" when its length is no longer size, "File couldn't be opened" when
// it cannot be opened, read or examined (path names it).
void CopyFromFile(const std::string& path, std::uint32_t size, const std::function<bool(NativeFile&)>& open,
                  SafeFileWriter& writer, Progress& progress);
