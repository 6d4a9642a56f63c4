/*
 * Builds byte fixtures for tests of an archive format and manages the files those tests use.
 * Header and Record assemble big-endian layouts from Be32, BytesOf and Concat: a "BIGF" tag with
 * three 32-bit fields, and per-entry offset, size and NUL-ended name. TempFolder makes a uniquely
 * named folder per test and deletes it when destroyed; File, Names and PathOfLength address files
 * inside it. WriteBytes, WriteDebris and ReadBytes move whole files in and out.
 */
#include "Fixtures.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "FileSystem.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

Bytes BytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Be32(std::uint32_t value)
{
    // Each cast keeps only the low 8 bits of its shift, so 0x01020304 becomes 01 02 03 04, most
    // significant byte first.
    return Bytes{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes result;
    for (const Bytes& part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

Bytes Header(std::uint32_t archiveSize, std::uint32_t entryCount, std::uint32_t dataStart)
{
    // Always 16 bytes; Header(100, 2, 40) gives "BIGF" 00 00 00 64 00 00 00 02 00 00 00 28.
    return Concat({BytesOf("BIGF"), Be32(archiveSize), Be32(entryCount), Be32(dataStart)});
}

Bytes Record(std::uint32_t offset, std::uint32_t size, std::string_view name)
{
    // A record takes 9 bytes plus the name, so one for "a.txt" is 14 bytes long.
    return Concat({Be32(offset), Be32(size), BytesOf(name), Bytes{0}});
}

TempFolder::TempFolder()
{
    std::random_device random;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The random number keeps repeated or parallel runs of the same test apart, and "test" is used
    // when no gtest test is running.
    std::string name = std::string("tamsel-") + (test ? test->name() : "test") + "-" + std::to_string(random());
    // Parameterised test names contain '/', which would otherwise make the name a nested path.
    std::replace(name.begin(), name.end(), '/', '_');
    path = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is simply left behind.
    std::filesystem::remove_all(path, ignored);
}

// The name is appended as bytes: std::filesystem would convert it, and not in the code page.
std::string TempFolder::File(std::string_view name) const
{
    // File("") yields the folder path with a trailing separator, which PathOfLength relies on.
    std::string file = path.string() + static_cast<char>(std::filesystem::path::preferred_separator);
    for (char c : name)
        file += c == '/' ? static_cast<char>(std::filesystem::path::preferred_separator) : c;
    return file;
}

std::vector<std::string> TempFolder::Names() const
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(path))
        names.push_back(item.path().filename().string());
    // directory_iterator's order is unspecified, so the names are sorted to make the result
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string TempFolder::PathOfLength(std::size_t length, std::size_t nameLength) const
{
    std::string base = File("");
    // The path is base + fill + separator + name, and the fill needs at least one 'f'; with base
    // 30, length 259, nameLength 10, the fill is 218 characters.
    if (base.size() + nameLength + 2 > length)
        throw std::runtime_error("the temporary folder's path is too long for " + std::to_string(length));
    std::string folder = base + std::string(length - base.size() - nameLength - 1, 'f');
    std::filesystem::create_directory(folder);
    return (std::filesystem::path(folder) / std::string(nameLength, 'n')).make_preferred().string();
}

void RemoveDebris(const TempFolder& folder)
{
    NativeFolder open;
    // On failure ASSERT_TRUE returns from this function, so RemoveDebrisIn never runs on an
    // unopened folder.
    ASSERT_TRUE(OpenFolder(folder.path.string(), open));
    RemoveDebrisIn(open);
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after writing, so both a failed open and a short write raise.
    if (!out)
        throw std::runtime_error("cannot write fixture " + path);
}

void WriteDebris(const std::string& path, const Bytes& bytes)
{
    WriteBytes(path, bytes);
#ifdef _WIN32
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
#else
    // The permissions call replaces all mode bits, so no group or other bits remain.
    std::filesystem::permissions(path, std::filesystem::perms::sticky_bit | std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
#endif
}

Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // istreambuf_iterator skips nothing, so every byte is kept; an empty file yields empty Bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ArchiveEntry Entry(std::string_view name, std::string_view data)
{
    return ArchiveEntry{std::string(name), MemberData(data.begin(), data.end())};
}
