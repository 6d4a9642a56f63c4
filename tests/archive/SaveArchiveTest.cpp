/*
 * Checks the exact bytes SaveArchive writes. An archive is a 16-byte header, then one record per
 * member (8 bytes plus the name and its NUL), then the members' data packed in table order. Whole
 * files are compared with literal bytes, or with Header, Record and Concat, which build the same
 * layout. LoadArchive feeds SaveArchive in the round-trip and rewrite tests, so a saved archive
 * saved again stays identical, and an oddly laid out one comes out packed. PlanLayout is called on
 * its own to test the size limit without writing files of gigabytes.
 */
#include <gtest/gtest.h>

#include "CommandError.h"
#include "Fixtures.h"
#include "VivArchive.h"

TEST(SaveArchive, WritesTheSmallestArchivesByteForByte)
{
    TempFolder folder;
    std::string path = folder.File("out.viv");

    SaveArchive(path, EntryTable{});
    // An empty table gives only the 16-byte header, the same bytes as Header(16, 0, 16).
    EXPECT_EQ(ReadBytes(path), (Bytes{0x42, 0x49, 0x47, 0x46, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x10}));

    EntryTable table;
    table.push_back(Entry("a.txt", "abc"));
    SaveArchive(path, table);
    // One member: 16 header bytes plus 8 and "a.txt" with its NUL (6) put the data at 30, and 3
    // data bytes make 33.
    EXPECT_EQ(ReadBytes(path), (Bytes{0x42, 0x49, 0x47, 0x46, 0, 0, 0, 0x21, 0, 0, 0, 1, 0, 0, 0, 0x1E,
                                      0, 0, 0, 0x1E, 0, 0, 0, 3, 0x61, 0x2E, 0x74, 0x78, 0x74, 0,
                                      0x61, 0x62, 0x63}));
}

TEST(SaveArchive, PacksMembersBackToBackInTableOrder)
{
    TempFolder folder;
    std::string path = folder.File("out.viv");
    EntryTable table;
    table.push_back(Entry("z", "12"));
    table.push_back(Entry("", ""));
    table.push_back(Entry("dir\\e\xe9", "345"));
    // The record for "z" takes 10 bytes, "" takes 9 and the six-byte name takes 15, so 16 + 10 + 9
    // + 15 = 50 is where data starts, and 5 data bytes make 55.
    SaveArchive(path, table);
    // The empty member shares its offset with the one after it.
    EXPECT_EQ(ReadBytes(path), Concat({Header(55, 3, 50), Record(50, 2, "z"), Record(52, 0, ""),
                                       Record(52, 3, "dir\\e\xe9"), BytesOf("12345")}));
}

// Files the system wrote come back identical through a load and a save, also over themselves.
TEST(SaveArchive, RoundTripsItsOwnArchives)
{
    TempFolder folder;
    EntryTable table;
    table.push_back(Entry("a.txt", "abc"));
    // Two members named "same" check that duplicate names are kept in order; the second holds more
    // than 65535 bytes.
    table.push_back(Entry("same", ""));
    table.push_back(Entry("same", std::string(70000, '\x7f')));
    // A 300-byte name and data holding NUL, CR, LF and high bytes must come back unchanged.
    table.push_back(Entry(std::string(300, 'n'), std::string("\0\r\n\x1a\xff", 5)));
    std::string first = folder.File("first.viv");
    SaveArchive(first, table);

    EntryTable loaded;
    LoadArchive(first, loaded);
    ASSERT_EQ(loaded.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(loaded[i].name, table[i].name);
        EXPECT_EQ(loaded[i].data, table[i].data);
    }
    Bytes before = ReadBytes(first);
    // Saves over the very file the table was loaded from.
    SaveArchive(first, loaded);
    EXPECT_EQ(ReadBytes(first), before);
}

TEST(SaveArchive, RewritesAnOddArchiveInCanonicalForm)
{
    TempFolder folder;
    std::string path = folder.File("odd.viv");
    // The header's 999 and 1 are wrong, and the records point out of order into padded data: after
    // 36 bytes of header and records, offset 38 holds "BB" and offset 42 holds "AA".
    WriteBytes(path, Concat({Header(999, 2, 1), Record(42, 2, "a"), Record(38, 2, "b"), BytesOf("xxBBxxAAxx")}));
    EntryTable table;
    LoadArchive(path, table);
    SaveArchive(path, table);
    // The rewrite recomputes size 40 and data offset 36 and drops the padding, keeping table order
    // a then b.
    EXPECT_EQ(ReadBytes(path), Concat({Header(40, 2, 36), Record(36, 2, "a"), Record(38, 2, "b"), BytesOf("AABB")}));
}

TEST(SaveArchive, RefusesAnArchivePastFourGibibytes)
{
    // With the single name "a", the header and its record take 16 + 10 bytes, so 0xFFFFFFFF - 26
    // data bytes reach the limit exactly. Two sizes of 0x80000000 sum to 2^32, which a 32-bit sum
    // would wrap to 0.
    const struct {
        const char* what;
        std::vector<MemberLayout> members;
        bool fits;
    } cases[] = {
        {"exactly the limit", {{"a", 0xFFFFFFFFu - 16 - 10}}, true},
        {"one byte over", {{"a", 0xFFFFFFFFu - 16 - 9}}, false},
        {"sizes that wrap a 32-bit sum", {{"a", 0x80000000u}, {"b", 0x80000000u}}, false},
        {"directory pushes it over", {{"a", 0xFFFFFFF0u}, {"bbbbbbbb", 0}}, false},
    };
    for (const auto& c : cases) {
        try {
            ArchiveLayout layout = PlanLayout(c.members);
            EXPECT_TRUE(c.fits) << c.what;
            // A plan that fits reports its total, here exactly the largest 32-bit value.
            EXPECT_EQ(layout.archiveSize, 0xFFFFFFFFu) << c.what;
        } catch (const CommandError& error) {
            EXPECT_FALSE(c.fits) << c.what;
            // Too large an archive fails with this CommandError text instead of giving a size.
            EXPECT_EQ(error.text, "Archive is too large to be saved.") << c.what;
        }
    }
}
