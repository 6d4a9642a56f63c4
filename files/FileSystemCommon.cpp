#include "FileSystem.h"

#include <string_view>
#include <vector>

#include "Characters.h"
#include "FileSystemDetail.h"

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept
{
    if (this != &other) {
        if (IsOpen(*this))
            CloseNativeQuietly(*this);
        handle = other.handle;
        identity = other.identity;
        other.handle = -1;
    }
    return *this;
}

NativeFile::~NativeFile()
{
    if (IsOpen(*this))
        CloseNativeQuietly(*this);
}

NativeFolder& NativeFolder::operator=(NativeFolder&& other) noexcept
{
    if (this != &other) {
        if (handle != -1)
            CloseFolderQuietly(*this);
        handle = other.handle;
        path = std::move(other.path);
        other.handle = -1;
    }
    return *this;
}

NativeFolder::~NativeFolder()
{
    if (handle != -1)
        CloseFolderQuietly(*this);
}

bool IsOpen(const NativeFile& file)
{
    return file.handle != -1;
}

bool OpenHeldForReading(const std::string& path, NativeFile& file, FileVersion& version)
{
    // A file replaced this many times in a row while it was waited for is not waited for again.
    constexpr int holdAttempts = 100;
    for (int attempt = 0; attempt < holdAttempts; ++attempt) {
        NativeFile opened;
        if (!OpenToHold(path, opened, attempt > 0))
            return false;
        WaitForWritersLock(opened);
        // The writer that held it before has put its new file in its place: the lock is then
        // on the old file, which has another name or none, and the new one is to be held. When
        // nothing has the name any more, the next open says so.
        switch (NameOfHeldFile(path, opened, version)) {
        case HeldName::same:
            file = std::move(opened);
            return true;
        case HeldName::other:
            continue;
        case HeldName::failed:
            return false;
        }
    }
    return false;
}

// Windows takes '/' for '\\', and "C:name" is name in drive C's current folder.
#ifdef _WIN32
constexpr std::string_view pathSeparators = "\\/:";
#else
constexpr std::string_view pathSeparators = "/";
#endif

std::string FolderPart(const std::string& path)
{
    std::size_t last = FindLastCharacterOf(path, pathSeparators);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string BaseNamePart(const std::string& path)
{
    return path.substr(FolderPart(path).size());
}

bool EndsInSeparator(std::string_view path)
{
    std::size_t last = FindLastCharacterOf(path, pathSeparators);
    return last != std::string_view::npos && last + 1 == path.size();
}

bool PartsInsideFolder(std::string_view path, std::vector<std::string_view>& parts)
{
    parts.clear();
#ifdef _WIN32
    if (path.find(':') != std::string_view::npos)
        return false;
#endif
    if (FindFirstCharacterOf(path, pathSeparators) == 0)
        return false;
    for (;;) {
        std::size_t separator = FindFirstCharacterOf(path, pathSeparators);
        std::string_view part = path.substr(0, separator);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        if (separator == std::string_view::npos)
            return true;
        path.remove_prefix(separator + 1);
    }
}

std::string FolderPrefix(const std::string& path)
{
    if (path.empty() || EndsInSeparator(path))
        return path;
    return path + pathSeparator;
}

std::string JoinPath(const std::string& folder, std::string_view name)
{
    return FolderPrefix(folder).append(name);
}
