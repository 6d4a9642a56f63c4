/*
 * Builds the commands the fault sweep runs and the files each run starts from. Scenarios gives a
 * fixed list, trimmed on Windows and extended with named-file copies on POSIX. Prepare fills an
 * empty work folder with an old archive A.viv, files and a folder to add, and an out folder. A.viv
 * is built in memory through the archive's own header and directory writer. AclsWorkIn should be
 * asked before preparing a scenario with acl, because Prepare throws where setfacl fails.
 */
#include "SweepScenarios.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "VivArchive.h"

namespace {
// Given to A.viv as owner and group only when the process runs as root.
constexpr unsigned oldOwner = 1234;
constexpr std::size_t bigSize = 1024 * 1024 + 4099;  // two chunks of copying

// Byte i is (i*7 + seed) mod 251, so seed 5 gives 5, 12, 19 at i = 0, 1, 2; different seeds make
// old and new files of the same name differ.
std::string Pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed) % 251);
    return bytes;
}

// The header and directory go through a callback that appends each piece to bytes, and every
// member's data follows in the order given, which must match the layout.
std::string ArchiveBytes(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::vector<MemberLayout> layout;
    for (const auto& [name, data] : members)
        layout.push_back(MemberLayout{name, static_cast<std::uint32_t>(data.size())});
    std::string bytes;
    WriteHeaderAndDirectory([&](const void* piece, std::size_t count) { bytes.append(static_cast<const char*>(piece), count); },
                            layout, PlanLayout(layout));
    for (const auto& member : members)
        bytes += member.second;
    return bytes;
}

// The old archive: members with folders on their way, one of two chunks.
const std::string& OldArchive()
{
    // Built on first call and kept, so every Prepare writes the same bytes.
    static const std::string bytes = ArchiveBytes({
        {"a.txt", "alpha, the old one\n"},
        {"b.bin", Pattern(500, 3)},
        {"sub/c.txt", "charlie\n"},
        {"sub/deep/d.txt", "delta\n"},
        {"big.bin", Pattern(bigSize, 5)},
    });
    return bytes;
}

bool GiveAcl(const std::string& path)
{
    // True only when setfacl exits with status 0; its errors are discarded, so a missing tool or a
    // file system without ACLs just gives false.
    return std::system(("setfacl -m u:12345:r '" + path + "' 2>/dev/null").c_str()) == 0;
}

void Write(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or a short write leaves the stream failed, so either one throws here.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The archive's attributes, which a rewrite must keep: on POSIX its mode, and its owner when we
// may give it away; on Windows hidden.
void SetArchiveAttributes(const std::string& archive)
{
#ifdef _WIN32
    // Any failure throws, so no scenario runs without the attributes its checks expect.
    if (!::SetFileAttributesA(archive.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE))
#else
    if (::chmod(archive.c_str(), 0640) != 0 || (::geteuid() == 0 && ::chown(archive.c_str(), oldOwner, oldOwner) != 0))
#endif
        throw std::runtime_error("cannot set the attributes of " + archive);
}
}  // namespace

std::vector<Scenario> Scenarios(bool all)
{
    // After target the fields are positional (namedTemporaryFiles, fullFolder, acl): ExtractFull
    // sets only fullFolder, and the Acl scenarios set only acl.
    std::vector<Scenario> scenarios = {
        {"Add", {"add", "A.viv", "b.bin", "big.bin"}, "A.viv"},
        {"Remove", {"remove", "A.viv", "b.bin", "sub/c.txt"}, "A.viv"},
        {"Rename", {"rename", "A.viv", "a.txt", "z.txt"}, "A.viv"},
        {"CreateNew", {"create", "C.viv", "a.txt", "b.bin", "big.bin"}, "C.viv"},
        {"CreateOver", {"create", "A.viv", "a.txt", "b.bin"}, "A.viv"},
        {"CreateFolder", {"create", "C.viv", "dir"}, "C.viv"},
        {"ExtractEmpty", {"extract", "A.viv", "-C", "out"}, ""},
        {"ExtractFull", {"extract", "A.viv", "-C", "out"}, "", false, true},
        {"RenameAcl", {"rename", "A.viv", "a.txt", "z.txt"}, "A.viv", false, false, true},
        {"CreateOverAcl", {"create", "A.viv", "a.txt", "b.bin"}, "A.viv", false, false, true},
    };
#ifdef _WIN32
    // Windows' writer always names its files; wine keeps no POSIX ACL.
    std::erase_if(scenarios, [all](const Scenario& scenario) {
        return scenario.acl || (!all && scenario.name != "Add" && scenario.name != "CreateNew" &&
                                scenario.name != "CreateFolder" && scenario.name != "ExtractFull");
    });
#else
    // Taken before the loop so that appended copies are not copied again: 10 scenarios become 20
    // with all, and 12 without (AddNamed, ExtractFullNamed).
    std::size_t count = scenarios.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Copied by value, because push_back may reallocate and would invalidate a reference.
        Scenario named = scenarios[i];
        if (!all && named.name != "Add" && named.name != "ExtractFull")
            continue;
        named.name += "Named";
        named.namedTemporaryFiles = true;
        scenarios.push_back(named);
    }
#endif
    return scenarios;
}

std::string TestName(const Scenario& scenario)
{
    return scenario.name;
}

bool AclsWorkIn(const std::string& folder)
{
    const std::string probe = folder + "/acl-probe";
    Write(probe, "probe");
    bool works = GiveAcl(probe);
    std::filesystem::remove(probe);
    return works;
}

void Prepare(const Scenario& scenario, const std::string& work)
{
    const std::string archive = work + "/A.viv";
    Write(archive, OldArchive());
    SetArchiveAttributes(archive);
    if (scenario.acl && !GiveAcl(archive))
        throw std::runtime_error("cannot give " + archive + " an ACL");
    Write(work + "/a.txt", "alpha, the new one\n");
    Write(work + "/b.bin", Pattern(3000, 11));
    Write(work + "/big.bin", Pattern(bigSize, 13));
    Write(work + "/dir/one.txt", "one\n");
    Write(work + "/dir/two.txt", "two\n");
    Write(work + "/dir/three.bin", Pattern(2000, 17));
    Write(work + "/dir/sub/four.txt", "four\n");
    Write(work + "/dir/sub/five.txt", "five\n");
#ifndef _WIN32
    // The target is relative, so the link leads to dir/one.txt wherever work lies.
    std::filesystem::create_symlink("one.txt", work + "/dir/link");  // wine makes no links
#endif
    std::filesystem::create_directory(work + "/out");
    // Files named like the old members a.txt and sub/c.txt, plus keep.txt that no member names, so
    // extraction meets both files to replace and an unrelated one.
    if (scenario.fullFolder) {
        Write(work + "/out/a.txt", "previous a\n");
        Write(work + "/out/sub/c.txt", "previous c\n");
        Write(work + "/out/keep.txt", "kept\n");
    }
}
