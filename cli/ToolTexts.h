/*
 * Holds every text the command-line tool prints of its own, as constant string views in one
 * namespace. The failure texts come in two kinds: those ending in a line feed, after which the
 * path or member name they concern is written, and those ending in a full stop, which stand alone.
 * The usage texts are a general help and one text per command, each opening with its own Usage
 * line. Several texts repeat rules that SafeNames.h and the platform files keep, so changing a
 * rule means changing its words here too.
 */
#pragma once

#include <string_view>

// The tool's own texts: usage, and the failures the editor has no words for. The failures it
// shares with the editor come from ErrorTexts.h. A text ending in a line feed is followed by
// the path or member name it is about.
namespace toolTexts {
inline constexpr std::string_view noSuchMember = "No member of that name:\n";
// The reasons it stands for are those SplitSafeName in SafeNames.h checks: an empty, "." or ".."
// part, a ':', a control byte, a device name Windows reserves, a trailing dot or blank, and the
// like.
inline constexpr std::string_view unsafeName = "Member skipped, its name is not a safe relative path:\n";
inline constexpr std::string_view linkOnTheWay = "Member skipped, a folder on its way is a link:\n";
// Two limits in one text, the whole name's bytes and its count of parts; extractUsage repeats both
// numbers, so they change together. The 255 here counts parts, not the 255-byte limit on each part
// that SafeNames.cpp keeps.
inline constexpr std::string_view nameTooLong = "Member skipped, its name is longer than 4095 bytes or 255 parts:\n";
inline constexpr std::string_view notIdentified = "Member skipped, its file couldn't be identified:\n";
// Of several members with one name only the first is written; each later one is skipped with this
// text, as extractUsage also says.
inline constexpr std::string_view writtenAlready = "Member skipped, a member of the same name was written:\n";
inline constexpr std::string_view folderCouldntBeOpened = "Folder couldn't be opened:\n";
inline constexpr std::string_view folderCouldntBeCreated = "Folder couldn't be created:\n";
inline constexpr std::string_view folderCouldntBeRead = "Folder couldn't be read:\n";
// Its cases are those the platform files' Classify returns as leftOut: a link to a folder, a link
// that leads nowhere, a FIFO or a device.
inline constexpr std::string_view leftOut = "Left out, a link to a folder or not a regular file:\n";
// The archive is recognised by file identity, device and inode or volume and file index, not by
// its name, so it is found under any path or link.
inline constexpr std::string_view archiveLeftOut = "Left out, the archive being written:\n";
inline constexpr std::string_view outsideFolder = "Path is not inside the folder given by -C:\n";
// No line feed: nothing is written after it.
inline constexpr std::string_view newNameEmpty = "The new name is empty.";

// Command-line errors; the usage text gives 2 as the exit status of a usage error.
inline constexpr std::string_view unknownCommand = "Unknown command:\n";
inline constexpr std::string_view unknownOption = "Unknown option:\n";
inline constexpr std::string_view missingOptionValue = "Option needs a value:\n";
inline constexpr std::string_view wrongArguments = "Wrong number of arguments.";
inline constexpr std::string_view noCommand = "No command given.";

// The general help: one line for each of the seven commands, each of which also has its own text
// below.
inline constexpr std::string_view usage =
    "Usage: viv COMMAND ARGUMENTS...\n"
    "\n"
    "  list ARCHIVE                        each member's size, a tab and its name\n"
    "  check ARCHIVE                       report every problem of the archive\n"
    "  extract ARCHIVE [-C DIR] [NAME...]  write members, all or those named, into DIR\n"
    "  create ARCHIVE [-C DIR] PATH...     a new archive of these files and folders\n"
    "  add ARCHIVE [-C DIR] PATH...        put files and folders back in their members'\n"
    "                                      places, or append them\n"
    "  remove ARCHIVE NAME...              remove every member of these names\n"
    "  rename ARCHIVE OLD NEW              rename the first member named OLD\n"
    "\n"
    "viv COMMAND --help tells more of one command (-h and /? as --help); viv --version\n"
    "gives the version.\n"
    "Exit status: 0 success, 1 an archive or a file could not be processed, 2 usage error.\n";

inline constexpr std::string_view listUsage =
    "Usage: viv list ARCHIVE\n"
    "Prints one line per member, in archive order: its size in bytes, a tab, its name.\n"
    "In names a backslash is written as \\\\, bytes below 0x20 and 0x7F as \\xHH; on a\n"
    "terminal also the bytes of a C1 control character (U+0080 to U+009F) and every byte\n"
    "0x80 to 0x9F that is no part of a character in the terminal's encoding (the locale's;\n"
    "on Windows the console's code page). Other bytes are written as they are.\n";

inline constexpr std::string_view checkUsage =
    "Usage: viv check ARCHIVE\n"
    "Reports every problem that keeps the archive from being opened, one line each;\n"
    "exit status 1 if there is any.\n";

// "text\\\\readme.txt" in the source prints as text\\readme.txt, the form viv list shows for
// text\readme.txt.
inline constexpr std::string_view extractUsage =
    "Usage: viv extract ARCHIVE [-C DIR] [--] [NAME...]\n"
    "Writes every member, or those named, into DIR (default: the current folder), which\n"
    "is made, with the folders above it, if it is missing.\n"
    "Names are relative paths split at / and \\; a name that is not safe to write\n"
    "(absolute, with .. or :, reserved on Windows, longer than 4095 bytes or 255 parts,\n"
    "...) is skipped with a message, and so is a later member of a name already written.\n"
    "A NAME may be typed as it is (text\\readme.txt) or as viv list prints it\n"
    "(text\\\\readme.txt: \\\\ for a backslash, \\xHH for a byte); so for remove and rename.\n";

// The byte order of names, with / between parts on every system, is what makes the same folder
// give the same archive on Linux and on Windows.
inline constexpr std::string_view createUsage =
    "Usage: viv create ARCHIVE [-C DIR] PATH...\n"
    "Writes a new archive of the given files and folders, in order. A file is named after\n"
    "its file name. A folder adds every file in it and in its sub-folders, each named by\n"
    "its path inside that folder with / between the parts (sky/clouds.tga), in byte order\n"
    "of the names, folder by folder: / on every system, so that the same folder gives the\n"
    "same archive on Linux and on Windows, and extract makes the folders again.\n"
    "After -C DIR the PATHs are taken inside DIR, and each file is named by its path\n"
    "inside DIR (-C mod data/a.fsh: data/a.fsh); a -C holds until the next one.\n"
    "A link to a file adds the file. A link to a folder is not followed; it and anything\n"
    "else that is no file (a FIFO, a device) is named as left out, the rest is written,\n"
    "and the exit status is 1. A folder that cannot be read whole writes no archive.\n"
    "The archive itself, found in a folder, is left out with a note.\n"
    "To put changed files back into an archive under their names and in their places,\n"
    "use add (viv add --help).\n";

// The closing example is the extract, edit and add round trip that leaves the unchanged members'
// bytes as they were.
inline constexpr std::string_view addUsage =
    "Usage: viv add ARCHIVE [-C DIR] PATH...\n"
    "Puts files into the archive. A folder stands for every file in it and in its\n"
    "sub-folders, each named by its path inside the folder; after -C DIR the PATHs\n"
    "are taken inside DIR and named by their paths inside it; a file given alone is\n"
    "named after its file name. A file replaces the member that extract writes to its\n"
    "path (/ and \\ alike) or the member of its name, the first if there are several:\n"
    "the member keeps its name and its place. Any other file is appended, in create's\n"
    "order, with \\ between its parts when the archive's names use \\, otherwise /.\n"
    "The round trip of a game's archive:\n"
    "  viv extract game.viv -C mod     the members as files in mod\n"
    "  (change files in mod)\n"
    "  viv add game.viv mod            only the changed members' bytes change\n";

inline constexpr std::string_view removeUsage =
    "Usage: viv remove ARCHIVE NAME...\n"
    "Removes every member of each name; if a name is not there, nothing is changed.\n"
    "A NAME may be typed as it is or as viv list prints it.\n";

// Only OLD is unescaped; NEW is taken byte for byte, so a backslash typed in it stays one
// backslash.
inline constexpr std::string_view renameUsage =
    "Usage: viv rename ARCHIVE OLD NEW\n"
    "Renames the first member named OLD to NEW, which must not be empty nor the name of\n"
    "another member. OLD may be typed as it is or as viv list prints it; NEW is taken\n"
    "as it is.\n";
}  // namespace toolTexts
