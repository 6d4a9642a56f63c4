// Each failure is reported as what it is: a file whose length cannot be learnt could not be
// examined (it was not seen to change); a folder that stands on the way but cannot be opened
// was not to be made.

#include <gtest/gtest.h>

#include "FailingCalls.h"
#include "FileSystem.h"
#include "NameEscape.h"
#include "VivRun.h"

using Strings = std::vector<std::string>;

// Every call that asks an input for its length fails in turn, alone and after a failed read.
TEST(FailureMessages, AnInputWhoseLengthCannotBeLearntCouldNotBeOpened)
{
    TempFolder folder;
    std::string input = folder.File("in.bin");
    WriteBytes(input, Bytes(1000, 'i'));
    std::string archive = folder.File("a.viv");
    const Bytes old = Archive({{"old", "old"}});
    for (bool readFails : {false, true}) {
        int failed = 0;
        for (int nth = 1;; ++nth) {
            ASSERT_LT(nth, 20) << "never ran clean";
            WriteBytes(archive, old);
            VivResult result;
            {
                CallFailure failure(FailingCall::fileLength, "/in.bin", nth, readFails);
                std::optional<CallFailure> read;
                if (readFails)
                    read.emplace(FailingCall::fileRead, "/in.bin");
                result = Viv({"create", archive, input});
                failed = FailedCalls(FailingCall::fileLength);
            }
            if (failed == 0) {
                EXPECT_GE(nth, 3) << "the length was asked for less often than the copy asks";
                break;
            }
            EXPECT_EQ(result.status, 1) << "call " << nth << (readFails ? " after a failed read" : "");
            EXPECT_EQ(result.err, "viv: File couldn't be opened: " + EscapeName(input) + "\n")
                << "call " << nth << (readFails ? " after a failed read" : "");
            EXPECT_EQ(ReadBytes(archive), old);
            EXPECT_EQ(folder.Names(), (Strings{"a.viv", "in.bin"}));
        }
    }
}

TEST(FailureMessages, AFolderOnTheWayThatCannotBeOpenedWasNotToBeMade)
{
    TempFolder folder;
    std::string archive = folder.File("a.viv");
    WriteBytes(archive, Archive({{"sub/a", "a"}, {"b", "b"}}));
    std::string out = folder.File("out");
    std::filesystem::create_directories(folder.path / "out" / "sub");
    const FailingCall calls[] = {
        FailingCall::folderOpened,
#ifdef _WIN32
        FailingCall::folderExamined,
#endif
    };
    for (FailingCall call : calls) {
        VivResult result;
        {
            CallFailure failure(call, "/out/sub", 1, true);
            result = Viv({"extract", archive, "-C", out});
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "viv: Folder couldn't be opened: " + EscapeName(JoinPath(out, "sub")) + "\n");
        EXPECT_EQ(Tree(out), (Strings{"b=b", "sub/"}));
        std::filesystem::remove(JoinPath(out, "b"));
        // The folder named by -C itself.
        {
            CallFailure failure(call, "/out", 1, true);
            result = Viv({"extract", archive, "-C", out});
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "viv: Folder couldn't be opened: " + EscapeName(out) + "\n");
        EXPECT_EQ(Tree(out), (Strings{"sub/"}));
    }
}
