// The flush of the folder after the rename, where the folder cannot be opened for it (a folder
// that may be written but not read): the whole file system is flushed through the file
// instead (syncfs), and a failure of that flush is reported like any other. Two real calls of
// viv are made to fail together, which the sweep, one call at a time, never does: the open of
// the folder, then the syncfs.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "FaultRun.h"
#include "SweepPlan.h"
#include "VivArchive.h"

namespace {
const std::string archiveName = "a.viv";

void Prepare(const std::string& work)
{
    RemoveTree(work);
    std::filesystem::create_directories(work);
    std::ofstream(work + "/f", std::ios::binary) << "f";
}
}  // namespace

TEST(FolderFlush, AFailedFlushOfTheFileSystemIsReported)
{
    const std::string slot = WorkRoot();
    const std::string work = slot + "/work";
    for (bool named : {false, true}) {
        RunRequest plain{{"create", archiveName, "f"}, {}, named};
        Prepare(work);
        const RunOutcome counted = RunNow(plain, slot);
        ASSERT_EQ(counted.status, 0) << counted.err;
        ASSERT_EQ(counted.calls.count("syncfs"), 0u) << "the folder's own flush is the one taken";
        // The folder's open for its flush: the last open of a folder whose failure brings the syncfs.
        bool found = false;
        for (unsigned long call = counted.calls.at("openat"); call > 0 && !found; --call) {
            RunRequest failing = plain;
            failing.faults = {Fault{"openat", call, false, "EACCES"}};
            Prepare(work);
            const RunOutcome fallback = RunNow(failing, slot);
            if (fallback.calls.count("syncfs") == 0)
                continue;
            found = true;
            EXPECT_EQ(Ending(fallback), "exit status 0") << fallback.err;
            EXPECT_EQ(fallback.err, "");

            failing.faults.push_back(Fault{"syncfs", 1, false, "EIO"});
            Prepare(work);
            const RunOutcome failed = RunNow(failing, slot);
            EXPECT_EQ(failed.injected, 2u);
            EXPECT_EQ(Ending(failed), "exit status 1") << Describe(failing.faults);
            EXPECT_EQ(failed.err, "viv: File was written, but couldn't be flushed to disk: " + archiveName + "\n");
            EntryTable table;
            LoadArchive(work + "/" + archiveName, table);
            ASSERT_EQ(table.size(), 1u);
            EXPECT_EQ(table[0].name, "f");
        }
        EXPECT_TRUE(found) << "no failed open of a folder led to a syncfs" << (named ? " (named files)" : "");
    }
    RemoveTree(slot);
}
