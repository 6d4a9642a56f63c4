#pragma once

// What the tool needs of the operating system beyond the core's file access: folders, file
// identities and the console. POSIX in Platform_posix.cpp, Win32 (ANSI paths) in Platform_win.cpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileSystem.h"

enum class FolderMaking { made, existed, failed };
// Makes the folder at path and the missing folders above it, as mkdir -p does. existed:
// something stood at path already (what it is, opening it tells).
FolderMaking MakeFolders(const std::string& path);
// The one step: made, existed, failed, or parentMissing when the folder above is missing.
enum class FolderStep { made, existed, parentMissing, failed };
FolderStep MakeFolder(const std::string& path);

// An entry of a folder as a walk of create and add takes it. A link to a folder is not followed.
enum class EntryKind {
    file,        // a regular file, or a link to one
    folder,      // a folder (on Windows also a reparse point that is no link, ReparsePoints.h)
    leftOut,     // a link to a folder, a dangling link, a FIFO, a device, a socket
    archive,     // the archive being written (or a link to it): packed into itself, it would grow each time
    unexamined,  // could not be examined: the listing is incomplete
};
struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::unexamined;
};

// The archive a command writes, which a walk leaves out: what stands at its path, links
// followed, when anything does.
struct WrittenArchive {
    bool exists = false;
    FileIdentity identity;
    std::uint64_t length = 0;
};
WrittenArchive LookUpArchive(const std::string& path);

// A walk opens each folder from the one above it (POSIX: descriptors), so that a tree deeper
// than the longest path the system takes is walked whole. The folder the user named is opened
// with OpenFolder (links followed); one found in a walk with OpenFolderInWalk, never through a
// link.
bool OpenFolderInWalk(const NativeFolder& parent, const std::string& name, NativeFolder& child);

enum class FolderListing { listed, notOpened, notRead };
// Every entry of folder but "." and "..", in the system's order. notRead when the listing
// failed on its way: entries are then missing, whatever it holds.
FolderListing ListFolder(const NativeFolder& folder, const WrittenArchive& archive, std::vector<FolderEntry>& entries);

// The file at path below root, its parts separated by '/', opened for reading as the walk found
// it: the folders on the way never through a link, the file through one.
bool OpenFileBelow(const NativeFolder& root, std::string_view path, NativeFile& file);

#ifdef _WIN32
// How a walk takes an entry by the attributes and reparse tag of its listing: linkToFile when
// what the link leads to decides.
enum class ListedAs { file, folder, leftOut, linkToFile };
ListedAs TakeListedEntry(std::uint32_t attributes, std::uint32_t reparseTag);
#endif

enum class IdentityLookup { found, missing, unknown };
// The identity of what stands at name in folder, without following a link; unknown when
// something may be there but could not be asked (Windows: a path past MAX_PATH, say).
IdentityLookup IdentityIn(const NativeFolder& folder, const std::string& name, FileIdentity& identity);
// The identity of a file the safe writer made; it stays with the file when the file is renamed.
// On POSIX the one learnt as the file was made (NativeFile's identity).
bool IdentityOfOpenFile(const NativeFile& file, FileIdentity& identity);

bool IsTerminal(std::FILE* stream);

// How a terminal reads the bytes it is sent: the character that begins at text[at], its length
// in bytes, and whether it is a C1 control (U+0080 to U+009F: 0x9B starts a control sequence
// as ESC does). A byte that begins no character of the terminal's encoding is one of its own,
// and a control when it is 0x80 to 0x9F, as an 8-bit terminal takes it.
struct TerminalCharacter {
    std::size_t length = 1;
    bool control = false;
};
using TerminalReader = std::function<TerminalCharacter(std::string_view text, std::size_t at)>;

// The byte at text[at] as a character of its own.
TerminalCharacter LoneByte(std::string_view text, std::size_t at);

// The reader of the terminal that stream goes to: in the console's output code page on
// Windows, in the character set of the environment's locale on POSIX. Empty when the stream
// goes to a file or a pipe.
TerminalReader TerminalReaderOf(std::FILE* stream);

// The reader for an encoding named as the platform names it: a code page number on Windows
// ("932", "65001"), a locale on POSIX ("C.UTF-8"; "" for the environment's).
TerminalReader TerminalReaderFor(const std::string& encoding);

// Output bytes leave unchanged: no line-end translation on Windows.
void UseBinaryMode(std::FILE* stream);

