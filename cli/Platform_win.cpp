#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "Characters.h"
#include "FileSystem.h"
#include "Platform.h"
#include "ReparsePoints.h"

FolderStep MakeFolder(const std::string& path)
{
    if (::CreateDirectoryA(path.c_str(), nullptr))
        return FolderStep::made;
    DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS)
        return FolderStep::existed;
    return error == ERROR_PATH_NOT_FOUND ? FolderStep::parentMissing : FolderStep::failed;
}

namespace {
FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info)
{
    return FileIdentity{info.dwVolumeSerialNumber, static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

bool IsArchive(const BY_HANDLE_FILE_INFORMATION& info, const WrittenArchive& archive)
{
    return archive.exists && IdentityFrom(info) == archive.identity;
}

// A link to a file is what it leads to; only "not found" (and a link that leads nowhere) means
// that nothing is there.
EntryKind ClassifyFile(const std::string& path, bool link, const WrittenArchive& archive)
{
    HANDLE handle = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        bool nowhere = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_CANT_RESOLVE_FILENAME;
        if (!link)
            return EntryKind::file;  // as the listing says; opening it for its bytes will tell
        return nowhere ? EntryKind::leftOut : EntryKind::unexamined;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool examined = ::GetFileInformationByHandle(handle, &info) != 0;
    DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    if (!examined)
        return EntryKind::unexamined;
    bool file = type == FILE_TYPE_DISK && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    if (!file)
        return EntryKind::leftOut;
    return IsArchive(info, archive) ? EntryKind::archive : EntryKind::file;
}

EntryKind Classify(const std::string& folder, const WIN32_FIND_DATAA& item, const WrittenArchive& archive)
{
    switch (TakeListedEntry(item.dwFileAttributes, item.dwReserved0)) {
    case ListedAs::folder:
        return EntryKind::folder;
    case ListedAs::leftOut:
        return EntryKind::leftOut;
    case ListedAs::linkToFile:
        return ClassifyFile(folder + item.cFileName, true, archive);
    case ListedAs::file:
        break;
    }
    // Only a file of the archive's length can be the archive: no other is opened to tell.
    std::uint64_t length = static_cast<std::uint64_t>(item.nFileSizeHigh) << 32 | item.nFileSizeLow;
    if (archive.exists && length == archive.length)
        return ClassifyFile(folder + item.cFileName, false, archive);
    return EntryKind::file;
}
}  // namespace

WrittenArchive LookUpArchive(const std::string& path)
{
    // Without FILE_FLAG_OPEN_REPARSE_POINT the handle is that of the link's target.
    HANDLE handle = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info;
    bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known)
        return {};
    return WrittenArchive{true, IdentityFrom(info), static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow};
}

ListedAs TakeListedEntry(std::uint32_t attributes, std::uint32_t reparseTag)
{
    if ((attributes & FILE_ATTRIBUTE_DEVICE) || IsSpecialFile(attributes, reparseTag))
        return ListedAs::leftOut;
    bool link = IsLink(attributes, reparseTag);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return link ? ListedAs::leftOut : ListedAs::folder;
    return link ? ListedAs::linkToFile : ListedAs::file;
}

bool OpenFolderInWalk(const NativeFolder& parent, const std::string& name, NativeFolder& child)
{
    // The listing said it is a folder and no link; calls take paths here.
    child = NativeFolder();
    child.path = parent.path + name + '\\';
    return true;
}

// FindFirstFileA follows a link to the folder it names: here the walk has seen the folder as
// no link already, and the user named the top one.
FolderListing ListFolder(const NativeFolder& folder, const WrittenArchive& archive, std::vector<FolderEntry>& entries)
{
    WIN32_FIND_DATAA item;
    HANDLE search = ::FindFirstFileA((folder.path + "*").c_str(), &item);
    if (search == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? FolderListing::listed : FolderListing::notOpened;
    for (;;) {
        std::string_view name = item.cFileName;
        if (name != "." && name != "..")
            entries.push_back(FolderEntry{std::string(name), Classify(folder.path, item, archive)});
        if (!::FindNextFileA(search, &item))
            break;
    }
    // The end and a failure both return FALSE; only the error tells them apart.
    DWORD error = ::GetLastError();
    ::FindClose(search);
    return error == ERROR_NO_MORE_FILES ? FolderListing::listed : FolderListing::notRead;
}

bool OpenFileBelow(const NativeFolder& root, std::string_view path, NativeFile& file)
{
    std::string name(path);
    std::replace(name.begin(), name.end(), '/', '\\');
    return OpenForReadingIn(root, name, file);
}

// Only "no such file" counts as missing: a name that cannot be asked about (past MAX_PATH,
// say) may well stand for a file written a moment ago.
IdentityLookup IdentityIn(const NativeFolder& folder, const std::string& name, FileIdentity& identity)
{
    HANDLE handle = ::CreateFileA((folder.path + name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? IdentityLookup::missing : IdentityLookup::unknown;
    BY_HANDLE_FILE_INFORMATION info;
    bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    if (!known)
        return IdentityLookup::unknown;
    identity = IdentityFrom(info);
    return IdentityLookup::found;
}

bool IdentityOfOpenFile(const NativeFile& file, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(file.handle), &info))
        return false;
    identity = IdentityFrom(info);
    return true;
}

bool IsTerminal(std::FILE* stream)
{
    return ::_isatty(::_fileno(stream)) != 0;
}

void UseBinaryMode(std::FILE* stream)
{
    ::_setmode(::_fileno(stream), _O_BINARY);
}

TerminalReader TerminalReaderOf(std::FILE* stream)
{
    if (!IsTerminal(stream))
        return {};
    UINT codePage = ::GetConsoleOutputCP();
    return TerminalReaderFor(std::to_string(codePage ? codePage : ::GetACP()));
}

// The console turns what it is sent into characters in its output code page: a lead byte takes
// the next byte with it, and a single byte is a control only where that code page maps it to
// one (0x81 in code page 1252, not 0x80, the euro sign).
TerminalReader TerminalReaderFor(const std::string& encoding)
{
    auto codePage = static_cast<UINT>(std::stoul(encoding));
    return [codePage](std::string_view text, std::size_t at) {
        std::size_t length = CharacterLengthIn(codePage, text, at);
        wchar_t characters[2];
        int count = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data() + at, static_cast<int>(length),
                                          characters, 2);
        if (count == 0)
            return LoneByte(text, at);
        return TerminalCharacter{length, count == 1 && characters[0] >= 0x80 && characters[0] <= 0x9F};
    };
}
