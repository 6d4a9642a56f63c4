#pragma once

#include <string>
#include <string_view>

// Every text the system shows for a failure. The editor's message boxes and viv's stderr use
// these same words; a text ending in a line feed is followed by the path it is about.
namespace errorTexts {
inline constexpr std::string_view fileCouldntBeOpened = "File couldn't be opened:\n";
inline constexpr std::string_view notValidVivFile = "File is not a valid VIV file:\n";
inline constexpr std::string_view fileCouldntBeWritten = "File couldn't be written:\n";
// Why a file couldn't be written, where the user can do something about it: a line after the path.
inline constexpr std::string_view fileIsReadOnly = "The file is read-only.";
inline constexpr std::string_view ownerCouldntBeKept = "Its owner could not be kept.";
// The new file replaced the old one, but the system reported a failure after that point.
inline constexpr std::string_view fileWrittenNotClosed = "File was written, but couldn't be closed cleanly:\n";
inline constexpr std::string_view fileWrittenNotFlushed = "File was written, but couldn't be flushed to disk:\n";
// Followed by the full path of the old copy, which stays for the user to remove.
inline constexpr std::string_view fileWrittenOldCopyLeft = "File was written, but its old copy couldn't be removed:\n";
// A file that another program changed or replaced while it was read, or before it was replaced.
// Windows: a replace failed halfway and the old file could not go back to its name: it is
// named, so that the user can give it its name again.
inline constexpr std::string_view fileNotWrittenOldCopyLeft = "File couldn't be written; its old copy was left as:\n";
inline constexpr std::string_view fileChanged = "File changed while it was read:\n";
inline constexpr std::string_view fileTooLarge = "File is too large:\n";
inline constexpr std::string_view memoryCouldntBeAllocated = "Memory couldn't be allocated.";
inline constexpr std::string_view archiveTooLarge = "Archive is too large to be saved.";
inline constexpr std::string_view noFileSelected = "No file selected.";
inline constexpr std::string_view fileNameAlreadyExists = "File name already exists.";
// Any other failure that reaches the editor's command dispatch.
inline constexpr std::string_view commandFailed = "The command couldn't be completed.";
}  // namespace errorTexts

inline std::string TextWithPath(std::string_view text, std::string_view path)
{
    std::string result(text);
    result += path;
    return result;
}

// text and the path, then a line that says why.
inline std::string TextWithPathAndReason(std::string_view text, std::string_view path, std::string_view reason)
{
    std::string result = TextWithPath(text, path);
    result += '\n';
    result += reason;
    return result;
}
