#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "CommandError.h"
#include "FailingCalls.h"
#include "FileSystem.h"
#include "Fixtures.h"
#include "InputFile.h"
#include "SafeFile.h"
#include "TemporaryName.h"
#include "VivArchive.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {
// What a write that failed for good left: its debris, and a file of a temporary name that lost
// the writer's mark for its final attributes and could get it back no more than it could be
// removed (every call failing), which stays for the user as a killed copy's would.
void RemoveLeftOvers(const TempFolder& folder)
{
    RemoveDebris(folder);
    for (const std::string& name : folder.Names())
        if (IsTemporaryName(name))
            std::filesystem::remove(folder.File(name));
}

std::string WriteError(const std::function<void()>& write)
{
    try {
        write();
    } catch (const CommandError& error) {
        return error.text.value_or("(no text)");
    }
    return "";
}

}  // namespace

// A failure of any call that makes or changes a file in a save (create, each write, flush,
// close, replace, ...), once or from then on, leaves the old archive byte for byte and raises
// the error; a failure after the replace (the folder's flush) says that the file was written.
// The loop runs until a save meets no call to fail.
TEST(SafeFile, AFailedSaveLeavesTheTargetAsItWas)
{
    TempFolder folder;
    std::string path = folder.File("doc.viv");
    const Bytes original = Concat({Header(33, 1, 30), Record(30, 3, "a.txt"), BytesOf("abc")});
    EntryTable table;
    table.push_back(Entry("big.bin", std::string(3 * 1024 * 1024, 'x')));  // several writes
    table.push_back(Entry("b", "bb"));
    EntryTable loaded;

    for (bool andAfter : {false, true}) {
        int calls = 0;
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, 100) << "the save never ran clean";
            WriteBytes(path, original);
            std::string error;
            int failed = 0;
            {
                CallFailure failure(FailingCall::fileChanged, Inside(folder.Name()), nth, andAfter);
                error = WriteError([&] { SaveArchive(path, table); });
                failed = FailedCalls();
            }
            if (failed == 0) {
                calls = nth;
                break;
            }
            if (andAfter)
                RemoveLeftOvers(folder);
            EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc.viv"}) << "call " << nth;
            if (error.empty() || error.starts_with("File was written, but ")) {
                LoadArchive(path, loaded);
                EXPECT_EQ(loaded.size(), 2u) << "call " << nth;
                continue;
            }
            EXPECT_EQ(error, "File couldn't be written:\n" + path) << "call " << nth;
            EXPECT_EQ(ReadBytes(path), original) << "call " << nth;
        }
        // create, at least two writes, flush, close, replace
        EXPECT_GE(calls, 7);
        LoadArchive(path, loaded);
        EXPECT_EQ(loaded.size(), 2u);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"doc.viv"});
    }
}

// The same for a file that did not exist: a failure at any call leaves nothing at all (on
// Linux the new file takes the free name directly, and is removed again if its close fails),
// or, after the file stands complete under its name, says what failed.
TEST(SafeFile, AFailedWriteOfANewFileLeavesNothing)
{
    for (bool andAfter : {false, true}) {
        TempFolder folder;
        std::string path = folder.File("new.bin");
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, 100) << "the write never ran clean";
            std::string error;
            int failed = 0;
            {
                CallFailure failure(FailingCall::fileChanged, Inside(folder.Name()), nth, andAfter);
                error = WriteError([&] { WriteFileSafely(path, "content", 7); });
                failed = FailedCalls();
            }
            if (failed == 0)
                break;
            if (andAfter)
                RemoveLeftOvers(folder);
            if (error == "File couldn't be written:\n" + path) {
                EXPECT_EQ(folder.Names(), std::vector<std::string>{}) << "call " << nth;
                continue;
            }
            EXPECT_TRUE(error.empty() || error == "File was written, but couldn't be flushed to disk:\n" + path ||
                        error == "File was written, but couldn't be closed cleanly:\n" + path)
                << error << " at call " << nth;
            EXPECT_EQ(ReadBytes(path), BytesOf("content")) << "call " << nth;
            std::filesystem::remove(path);
        }
        EXPECT_EQ(ReadBytes(path), BytesOf("content"));
    }
}

TEST(SafeFile, ReportsTargetsThatCannotBeWritten)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path / "taken");
    for (const std::string& path : {folder.File("missing/doc.viv"), folder.File("taken")}) {
        EXPECT_EQ(WriteError([&] { SaveArchive(path, EntryTable{}); }), "File couldn't be written:\n" + path);
        EXPECT_EQ(WriteError([&] { WriteFileSafely(path, "x", 1); }), "File couldn't be written:\n" + path);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.path / "taken"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"taken"});
}

TEST(SafeFile, ReplacesAnExistingFileWhole)
{
    TempFolder folder;
    std::string path = folder.File("member.txt");
    WriteBytes(path, BytesOf("a much longer old content"));
    WriteFileSafely(path, "new", 3);
    EXPECT_EQ(ReadBytes(path), BytesOf("new"));
    WriteFileSafely(path, "", 0);
    EXPECT_EQ(ReadBytes(path), Bytes{});
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"member.txt"});
}

// Named, the temporary file follows the one rule; on Linux it may have no name at all.
TEST(SafeFile, AnAbandonedWriterRemovesItsTemporaryFile)
{
    for (bool named : {true, false}) {
        OnlyNamedFiles only(named);
        TempFolder folder;
        std::string path = folder.File("out.bin");
        {
            SafeFileWriter writer(path);
            Write(writer, "partial", 7);
            if (named || !writer.temporaryName.empty()) {
                ASSERT_EQ(folder.Names().size(), 1u);
                EXPECT_TRUE(IsTemporaryName(folder.Names()[0])) << folder.Names()[0];
            } else {
                EXPECT_TRUE(folder.Names().empty());
            }
        }
        EXPECT_TRUE(folder.Names().empty());
    }
}

// Small pieces are gathered and large ones written as they come: whatever the mix, the file
// holds every byte in the order written.
TEST(SafeFile, PiecesOfEverySizeArriveInOrder)
{
    TempFolder folder;
    std::string path = folder.File("mixed.bin");
    const std::size_t sizes[] = {1,          100,         64 * 1024 - 1, 64 * 1024, 3,           1024 * 1024 - 5,
                                 7,          1024 * 1024, 2,             64 * 1024 + 1, 1024 * 1024 + 9, 0,
                                 500 * 1024, 600 * 1024,  5};
    Bytes expected;
    {
        SafeFileWriter writer(path);
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            Bytes piece(sizes[i]);
            for (std::size_t j = 0; j < piece.size(); ++j)
                piece[j] = static_cast<std::uint8_t>(i * 31 + j % 251);
            Write(writer, piece.data(), piece.size());
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        Commit(writer);
    }
    EXPECT_TRUE(ReadBytes(path) == expected);
}

// The temporary file's name is short, so every target that Windows can name at all (259
// characters) can be written as long as its own name has at least 12 characters, and every
// target of up to 247 characters whatever its name.
TEST(SafeFile, WritesTargetsUpToTheLongestWindowsPath)
{
    const struct {
        std::size_t length;
        std::size_t nameLength;
    } cases[] = {{259, 12}, {259, 40}, {247, 1}, {247, 11}};
    for (const auto& c : cases) {
        TempFolder folder;
        std::string path = folder.PathOfLength(c.length, c.nameLength);
        ASSERT_EQ(path.size(), c.length);
        EXPECT_EQ(WriteError([&] { WriteFileSafely(path, "first", 5); }), "") << c.length << " " << c.nameLength;
        EXPECT_EQ(WriteError([&] { SaveArchive(path, EntryTable{}); }), "") << c.length << " " << c.nameLength;
        InputFile written;
        ASSERT_TRUE(OpenInputFile(path, written)) << c.length << " " << c.nameLength;
        EXPECT_EQ(written.length, 16u);
    }
}
