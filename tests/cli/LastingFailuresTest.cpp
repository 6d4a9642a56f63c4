// A write whose temporary file can no longer be looked at (fstat fails from some call on)
// still removes the file it made: the file's identity, which the removal checks the name
// against, was learnt when the file was made.

#ifndef _WIN32
#include <gtest/gtest.h>

#include "FailingCalls.h"
#include "FileSystem.h"
#include "VivRun.h"

using Strings = std::vector<std::string>;

TEST(LastingFailures, AFileThatCanNoLongerBeLookedAtIsRemovedAllTheSame)
{
    const struct {
        bool named;
        const char* pathEnd;  // of the file's path as the system gives it for its descriptor
        int first;            // the first call of fstat on it that is made to fail
    } cases[] = {
        // A file made without a name keeps "(deleted)" in its path, whatever name it takes later.
        {false, " (deleted)", 1},
        // The first fstat of a named file learns its identity: failing it for good leaves a
        // file with the writer's mark, which the next write into the folder removes.
        {true, ".tmp", 2},
    };
    for (const auto& c : cases) {
        OnlyNamedFiles only(c.named);
        int failed = 0;
        for (int nth = c.first;; ++nth) {
            ASSERT_LT(nth, 10) << "never ran clean";
            TempFolder folder;
            std::string archive = folder.File("a.viv");
            const Bytes old = Archive({{"old", "old"}});
            WriteBytes(archive, old);
            WriteBytes(folder.File("in.bin"), BytesOf("new"));
            VivResult result;
            {
                CallFailure failure(FailingCall::fileLength, c.pathEnd, nth, true);
                result = Viv({"add", archive, folder.File("in.bin")});
                failed = FailedCalls(FailingCall::fileLength);
            }
            if (failed == 0) {
                EXPECT_GT(nth, c.first) << "no call of fstat on" << c.pathEnd;
                break;
            }
            const std::string run = "fstat " + std::to_string(nth) + " on" + c.pathEnd + " and after";
            EXPECT_EQ(result.status, 1) << run;
            EXPECT_EQ(result.err, "viv: File couldn't be written: " + archive + "\n") << run;
            EXPECT_EQ(ReadBytes(archive), old) << run;
            EXPECT_EQ(folder.Names(), (Strings{"a.viv", "in.bin"})) << run;
        }
    }
}
#endif
