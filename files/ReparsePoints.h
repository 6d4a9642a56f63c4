#pragma once

// Windows: which reparse points are links. Only a name surrogate (IsReparseTagNameSurrogate:
// a symbolic link, a junction) names another file or folder; every other tag marks an ordinary
// file or folder that a file-system filter keeps in its own way (OneDrive's placeholders,
// IO_REPARSE_TAG_CLOUD_*; deduplicated files, IO_REPARSE_TAG_DEDUP; WOF-compressed files), to
// be read and walked like any other.

#include <cstdint>

bool IsLinkReparseTag(std::uint32_t tag);

// A tag that marks no data at all but a special file: an AF_UNIX socket, or a FIFO or device
// that WSL made (IO_REPARSE_TAG_LX_FIFO, _LX_CHR, _LX_BLK). Opened as a file it fails; a walk
// leaves it out, as a POSIX walk leaves out what is not a regular file.
bool IsSpecialFileReparseTag(std::uint32_t tag);

// attributes and tag as a listing gives them (WIN32_FIND_DATAA's dwFileAttributes and
// dwReserved0) or a handle (FILE_ATTRIBUTE_TAG_INFO); the tag counts only for a reparse point.
bool IsLink(std::uint32_t attributes, std::uint32_t reparseTag);
bool IsSpecialFile(std::uint32_t attributes, std::uint32_t reparseTag);

// The attributes of an open handle (opened with FILE_FLAG_OPEN_REPARSE_POINT, so that a link
// is the link itself) and whether it is a link; false when they cannot be had.
bool ExamineHandle(void* handle, std::uint32_t& attributes, bool& link);
