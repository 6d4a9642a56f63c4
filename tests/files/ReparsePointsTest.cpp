// Which reparse points count as links: the tag values Windows documents, each with its class,
// and what the writer does with a target of each.
// Only Windows (and a file system filter) makes most of them, so the contract is tested here.

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "FailingCalls.h"
#include "Fixtures.h"
#include "FileSystem.h"
#include "ReparsePoints.h"
#include "SafeFile.h"

namespace {
struct TagCase {
    const char* name;
    DWORD tag;
    bool link;
};

const TagCase tagCases[] = {
    {"SYMLINK", IO_REPARSE_TAG_SYMLINK, true},
    {"MOUNT_POINT (junction)", IO_REPARSE_TAG_MOUNT_POINT, true},
    {"LX_SYMLINK (WSL)", 0xA000001D, true},
    {"GLOBAL_REPARSE", IO_REPARSE_TAG_GLOBAL_REPARSE, true},
    {"CLOUD (OneDrive)", IO_REPARSE_TAG_CLOUD, false},
    {"CLOUD_1", IO_REPARSE_TAG_CLOUD_1, false},
    {"CLOUD_6", IO_REPARSE_TAG_CLOUD_6, false},
    {"CLOUD_F", IO_REPARSE_TAG_CLOUD_F, false},
    {"ONEDRIVE", IO_REPARSE_TAG_ONEDRIVE, false},
    {"FILE_PLACEHOLDER", IO_REPARSE_TAG_FILE_PLACEHOLDER, false},
    {"DEDUP", IO_REPARSE_TAG_DEDUP, false},
    {"WOF", IO_REPARSE_TAG_WOF, false},
    {"HSM", IO_REPARSE_TAG_HSM, false},
    {"SIS", IO_REPARSE_TAG_SIS, false},
    {"WIM", IO_REPARSE_TAG_WIM, false},
    {"DFS", IO_REPARSE_TAG_DFS, false},
    {"DFSR", IO_REPARSE_TAG_DFSR, false},
    {"NFS", IO_REPARSE_TAG_NFS, false},
    {"APPEXECLINK", IO_REPARSE_TAG_APPEXECLINK, false},
    {"PROJFS", IO_REPARSE_TAG_PROJFS, false},
    {"STORAGE_SYNC", IO_REPARSE_TAG_STORAGE_SYNC, false},
    {"AF_UNIX", IO_REPARSE_TAG_AF_UNIX, false},
    {"WCI", IO_REPARSE_TAG_WCI, false},
};
}  // namespace

TEST(ReparsePoints, OnlyNameSurrogatesAreLinks)
{
    for (const TagCase& c : tagCases) {
        EXPECT_EQ(IsLinkReparseTag(c.tag), c.link) << c.name;
        // A listing's tag counts only for a reparse point (dwReserved0 is undefined otherwise).
        EXPECT_EQ(IsLink(FILE_ATTRIBUTE_REPARSE_POINT, c.tag), c.link) << c.name;
        EXPECT_EQ(IsLink(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, c.tag), c.link) << c.name;
        EXPECT_FALSE(IsLink(FILE_ATTRIBUTE_NORMAL, c.tag)) << c.name;
        EXPECT_FALSE(IsLink(FILE_ATTRIBUTE_DIRECTORY, c.tag)) << c.name;
    }
}

// A handle gives its attributes and tag through FileAttributeTagInfo.
TEST(ReparsePoints, AnOpenFolderOrFileIsExaminedThroughItsHandle)
{
    TempFolder folder;
    WriteBytes(folder.File("file"), BytesOf("f"));
    for (const char* name : {"", "file"}) {
        HANDLE handle = CreateFileA(folder.File(name).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << name;
        std::uint32_t attributes = 0;
        bool link = true;
        EXPECT_TRUE(ExamineHandle(handle, attributes, link)) << name;
        EXPECT_FALSE(link) << name;
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, *name == '\0') << name;
        CloseHandle(handle);
    }
}

// A target that is a link is renamed over (the link is replaced by the file); any other reparse
// point is a file that ReplaceFileA replaces keeping its ACL, creation time and object ID.
TEST(ReparsePoints, OnlyALinkTargetIsRenamedOver)
{
    TempFolder folder;
    const std::string target = folder.File("a.viv");
    for (const TagCase& c : tagCases) {
        WriteBytes(target, BytesOf("old"));
        std::vector<std::string> calls;
        {
            ReparseTagShown shown("/a.viv", c.tag);
            ReplaceCallsKept kept;
            WriteFileSafely(target, "new", 3);
            calls = kept.Calls();
        }
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_TRUE(calls[0].starts_with(c.link ? "MoveFileExA(" : "ReplaceFileA(")) << c.name << ": " << calls[0];
        EXPECT_EQ(ReadBytes(target), BytesOf("new")) << c.name;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.viv"}) << c.name;
    }
}
