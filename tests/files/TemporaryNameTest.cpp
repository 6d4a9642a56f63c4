#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "FailingCalls.h"
#include "FileSystem.h"
#include "Fixtures.h"
#include "SafeFile.h"
#include "TemporaryName.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Seven hex digits, every one the nonce's; any name of that shape is one of the rule (the
// writer's mark, not the name, tells its own files from others).
TEST(TemporaryName, IsShortAndKnownByItsShape)
{
    const struct {
        std::uint32_t nonce;
        const char* name;
    } cases[] = {
        {0x0000000, "~0000000.tmp"}, {0x0000001, "~0000001.tmp"}, {0x1234abc, "~1234abc.tmp"},
        {0xfffffff, "~fffffff.tmp"}, {0xf0000001, "~0000001.tmp"},  // bits above 28 are not used
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TemporaryName(c.nonce), c.name);
        EXPECT_TRUE(IsTemporaryName(c.name)) << c.name;
    }
    for (const char* name : {"", "~", "~DF1A2B.TMP", "~WRL0001.tmp", "~ABCDEF0.tmp", "~00000000.tmp", "~000000.tmp",
                             "x0000000.tmp", "~000000g.tmp", "~0000000.tmq", "~0000000.TMP", "~000 000.tmp", "doc.viv"})
        EXPECT_FALSE(IsTemporaryName(name)) << name;
}

namespace {
std::string DrawnName()
{
    std::string name;
    EXPECT_TRUE(RandomTemporaryName(name));
    EXPECT_TRUE(IsTemporaryName(name)) << name;
    return name;
}
}  // namespace

// Every digit is drawn: each position takes most of its sixteen values over a few hundred
// names, and the names repeat no more than chance allows (two equal among 256 draws of 28
// bits: once in 8,000 runs).
TEST(TemporaryName, EveryDigitIsRandom)
{
    std::set<std::string> names;
    std::array<std::set<char>, 7> digits;
    for (int i = 0; i < 256; ++i) {
        std::string name = DrawnName();
        names.insert(name);
        for (std::size_t at = 0; at < digits.size(); ++at)
            digits[at].insert(name[1 + at]);
    }
    EXPECT_GE(names.size(), 255u);
    for (std::size_t at = 0; at < digits.size(); ++at)
        EXPECT_GE(digits[at].size(), 12u) << "digit " << at + 1;
}

#ifndef _WIN32
namespace {
// The names a forked child draws, one line each.
std::string NamesOfAChild(int count)
{
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        std::string names;
        for (int i = 0; i < count; ++i) {
            std::string name;
            names += RandomTemporaryName(name) ? name + "\n" : "(none)\n";
        }
        ::_exit(::write(ends[1], names.data(), names.size()) == static_cast<ssize_t>(names.size()) ? 0 : 1);
    }
    ::close(ends[1]);
    std::string names;
    char buffer[512];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        names.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return names;
}
}  // namespace

// Processes forked from one that drew names already (a writer's state copied into each) draw
// sequences of their own: the source is the system's, not a generator of the process.
TEST(TemporaryName, ForkedProcessesDrawNamesOfTheirOwn)
{
    DrawnName();
    const std::string first = NamesOfAChild(16);
    const std::string second = NamesOfAChild(16);
    EXPECT_EQ(first.size(), 16u * 13u);
    EXPECT_EQ(first.find("(none)"), std::string::npos);
    EXPECT_NE(first, second);
}
#endif

namespace {
// The names of a rule that once stood here: four digits of a 16-bit nonce and three check
// digits. All 65,536 of them fit in a folder.
std::string SixteenBitRuleName(std::uint32_t nonce)
{
    std::uint32_t check = (((nonce + 0x7A3Du) * 0x9E3779B1u) >> 17) & 0xFFFu;
    return TemporaryName(nonce << 12 | check);
}

void MakeEmptyFile(const std::string& path)
{
#ifdef _WIN32
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    ::CloseHandle(handle);
#else
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
#endif
}
}  // namespace

// Another user may fill a shared folder with files of temporary names. Every name a rule of
// 16 random bits can make left the writer none; of 28 bits, the same files take one name in
// 4,096, and the writer goes on to another. They stay: they are no files of the writer's.
// Under wine, which looks each new name up through the whole folder, a sample of them.
TEST(TemporaryName, AFolderFilledWithOtherFilesOfTheRuleStillTakesWrites)
{
    OnlyNamedFiles only(true);
    TempFolder folder;
#ifdef _WIN32
    const std::uint32_t count = 0x800;
#else
    const std::uint32_t count = 0x10000;
#endif
    for (std::uint32_t nonce = 0; nonce < count; ++nonce)
        ASSERT_NO_FATAL_FAILURE(MakeEmptyFile(folder.File(SixteenBitRuleName(nonce))));
    const std::string target = folder.File("doc.viv");
    for (int round = 0; round < 2; ++round) {  // a new file, then one that replaces it
        WriteFileSafely(target, "new", 3);
        EXPECT_EQ(ReadBytes(target), BytesOf("new"));
    }
    EXPECT_EQ(folder.Names().size(), count + 1);
}
