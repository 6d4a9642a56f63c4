#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>
#include <memory>
#include <type_traits>

#include "FileSystemPosix.h"
#include "Platform.h"

FolderStep MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return FolderStep::made;
    if (errno == EEXIST)
        return FolderStep::existed;
    return errno == ENOENT ? FolderStep::parentMissing : FolderStep::failed;
}

WrittenArchive LookUpArchive(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return WrittenArchive{true, IdentityOf(info), static_cast<std::uint64_t>(info.st_size)};
}

namespace {
bool IsArchive(const struct stat& info, const WrittenArchive& archive)
{
    return archive.exists && IdentityOf(info) == archive.identity;
}

// Only "no such file" means absent; a link whose target is missing or loops leads nowhere.
// Any other failure to look at the target (EACCES, EIO) leaves it unexamined: it may well be a
// file, and an archive without it would look complete.
EntryKind Classify(int folder, const char* name, const WrittenArchive& archive, bool& present)
{
    present = true;
    struct stat info;
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        present = errno != ENOENT;  // removed since it was listed
        return EntryKind::unexamined;
    }
    if (S_ISREG(info.st_mode))
        return IsArchive(info, archive) ? EntryKind::archive : EntryKind::file;
    if (S_ISDIR(info.st_mode))
        return EntryKind::folder;
    if (!S_ISLNK(info.st_mode))
        return EntryKind::leftOut;
    if (::fstatat(folder, name, &info, 0) != 0)
        return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? EntryKind::leftOut : EntryKind::unexamined;
    if (!S_ISREG(info.st_mode))
        return EntryKind::leftOut;
    return IsArchive(info, archive) ? EntryKind::archive : EntryKind::file;
}

#ifdef O_PATH
constexpr int walkedFolderAccess = O_PATH;
#else
constexpr int walkedFolderAccess = O_RDONLY;
#endif
}  // namespace

bool OpenFolderInWalk(const NativeFolder& parent, const std::string& name, NativeFolder& child)
{
    int fd = ::openat(Descriptor(parent), name.c_str(), walkedFolderAccess | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    child = NativeFolder();
    child.handle = fd;
    child.path = parent.path + name + '/';
    return true;
}

FolderListing ListFolder(const NativeFolder& folder, const WrittenArchive& archive, std::vector<FolderEntry>& entries)
{
    // A descriptor of its own to list: the folder's may not allow it (O_PATH), and closedir
    // closes what it lists.
    int fd = ::openat(Descriptor(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FolderListing::notOpened;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return FolderListing::notOpened;
    }
    FolderListing result = FolderListing::listed;
    for (;;) {
        // The end and a failure both return null; only errno tells them apart.
        errno = 0;
        const dirent* item = ::readdir(listing);
        if (!item) {
            if (errno != 0)
                result = FolderListing::notRead;
            break;
        }
        std::string_view name = item->d_name;
        if (name == "." || name == "..")
            continue;
        bool present = true;
        EntryKind kind = Classify(fd, item->d_name, archive, present);
        if (present)
            entries.push_back(FolderEntry{std::string(name), kind});
    }
    ::closedir(listing);
    return result;
}

bool OpenFileBelow(const NativeFolder& root, std::string_view path, NativeFile& file)
{
    std::size_t last = path.rfind('/');
    if (last == std::string_view::npos)
        return OpenForReadingIn(root, std::string(path), file);
    NativeFolder folder;
    const NativeFolder* at = &root;
    for (std::size_t begin = 0; begin <= last;) {
        std::size_t end = path.find('/', begin);
        NativeFolder next;
        if (!OpenFolderInWalk(*at, std::string(path.substr(begin, end - begin)), next))
            return false;
        folder = std::move(next);
        at = &folder;
        begin = end + 1;
    }
    return OpenForReadingIn(folder, std::string(path.substr(last + 1)), file);
}

IdentityLookup IdentityIn(const NativeFolder& folder, const std::string& name, FileIdentity& identity)
{
    struct stat info;
    if (::fstatat(static_cast<int>(folder.handle), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? IdentityLookup::missing : IdentityLookup::unknown;
    identity = IdentityOf(info);
    return IdentityLookup::found;
}

bool IdentityOfOpenFile(const NativeFile& file, FileIdentity& identity)
{
    identity = file.identity;
    return identity != FileIdentity();
}

bool IsTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

void UseBinaryMode(std::FILE*)
{
}

TerminalReader TerminalReaderOf(std::FILE* stream)
{
    return IsTerminal(stream) ? TerminalReaderFor("") : TerminalReader();
}

// The terminal reads in the locale's character set, whatever it is (UTF-8, EUC-JP, ISO 8859);
// the process's own locale stays "C".
TerminalReader TerminalReaderFor(const std::string& encoding)
{
    locale_t locale = ::newlocale(LC_CTYPE_MASK, encoding.c_str(), locale_t(0));
    if (!locale)
        return LoneByte;
    std::shared_ptr<std::remove_pointer_t<locale_t>> owned(locale, ::freelocale);
    return [owned](std::string_view text, std::size_t at) {
        std::mbstate_t state{};
        wchar_t character = 0;
        locale_t previous = ::uselocale(owned.get());
        std::size_t length = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        ::uselocale(previous);
        // 0 for NUL; -1 and -2 (invalid, incomplete) are larger than what is left.
        if (length == 0 || length > text.size() - at)
            return LoneByte(text, at);
        return TerminalCharacter{length, character >= 0x80 && character <= 0x9F};
    };
}
