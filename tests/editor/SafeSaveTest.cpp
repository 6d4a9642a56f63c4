// What Save keeps of the archive it rewrites on Windows, what it refuses, and what it leaves
// beside it.

#include "EditorFixture.h"
#include "FailingCalls.h"
#include "FileSystem.h"
#include "TemporaryName.h"

TEST_F(EditorTest, SaveKeepsAHiddenArchiveHidden)
{
    std::string path = MakeArchive("a.viv", {{"a", "1"}});
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    CreateMainDialog(path);
    Click(IDC_SAVE);
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(ArchiveMembers(path), (std::vector<std::pair<std::string, std::string>>{{"a", "1"}}));
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.viv"});
}

// Windows refuses to replace a read-only file, and so does Save, under wine too: the file
// stays, and so does the document, for Save As.
TEST_F(EditorTest, SaveRefusesAReadOnlyArchive)
{
    std::string path = MakeArchive("a.viv", {{"a", "1"}});
    Bytes original = ReadBytes(path);
    CreateMainDialog(path);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    ExpectMessageBox("Error");
    Click(IDC_SAVE);
    EXPECT_EQ(Seen(),
              (std::vector<SeenWindow>{{"Error", "File couldn't be written:\n" + path + "\nThe file is read-only."}}));
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Status(), path);
    EXPECT_EQ(documentState.currentPath, path);
    EXPECT_TRUE(documentState.documentOpen);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"a", "1"}}));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.viv"});
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A user's file whose name follows the writer's rule for temporary files is the user's: Save,
// Save As and Export into its folder leave it alone.
TEST_F(EditorTest, SaveSaveAsAndExportLeaveAUsersFileOfATemporaryName)
{
    const std::string users = TemporaryName(0x1234);
    WriteBytes(folder.File(users), BytesOf("the user's own"));
    std::string path = MakeArchive("a.viv", {{"a", "1"}});
    std::string copy = folder.File("copy.viv");
    std::string exported = folder.File("a.txt");
    WriteBytes(exported, BytesOf("an older export"));
    CreateMainDialog(path);

    Click(IDC_SAVE);
    EXPECT_EQ(ReadBytes(folder.File(users)), BytesOf("the user's own"));
    ExpectFileDialog("Save VIV file", copy);
    Click(IDC_SAVE_AS);
    EXPECT_EQ(ReadBytes(folder.File(users)), BytesOf("the user's own"));
    SelectRows({0});
    ExpectFileDialog("Export file", exported);
    Click(IDC_EXPORT);
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Save VIV file", ""}, {"Export file", "a"}}));
    EXPECT_EQ(ReadBytes(folder.File(users)), BytesOf("the user's own"));
    EXPECT_EQ(ReadBytes(exported), BytesOf("1"));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.txt", "a.viv", "copy.viv", users}));
}

// Whatever call of Save that makes or changes a file fails, also when the removal of its file by
// name fails after it, the archive stays byte for byte and hidden, the document stays, and no
// file is left beside it. Only a failed flush after the replace leaves the archive written (the
// same bytes), and says so.
TEST_F(EditorTest, AFailedSaveLeavesTheArchiveAndNoFileBesideIt)
{
    std::string path = MakeArchive("a.viv", {{"a", "1"}, {"b", std::string(200 * 1024, 'b')}});
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    const Bytes original = ReadBytes(path);
    CreateMainDialog(path);
    AnswerEvery("Error", PressButton(IDOK));
    for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, 100) << "the save never ran clean";
        int failed = 0;
        {
            const std::string inside = Inside(folder.Name());
            // Armed first: DeleteFileA fails every time, and is not among the calls that fail in
            // turn; so is the removal through a handle, which works.
            CallFailure nameRemovals(FailingCall::fileDeleted, inside, 0, true);
            CallFailure handleRemovals(FailingCall::fileDisposed, inside, 0, false);
            CallFailure failure(FailingCall::fileChanged, inside, nth);
            Click(IDC_SAVE);
            failed = FailedCalls(FailingCall::fileChanged);
        }
        std::vector<SeenWindow> windows = TakeSeenWindows();
        EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) << "call " << nth;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.viv"}) << "call " << nth;
        EXPECT_EQ(ReadBytes(path), original) << "call " << nth;
        if (failed == 0) {
            EXPECT_TRUE(windows.empty());
            break;
        }
        if (windows.empty())
            continue;
        const std::vector<SeenWindow> notWritten = {{"Error", "File couldn't be written:\n" + path}};
        const std::vector<SeenWindow> notFlushed = {
            {"Error", "File was written, but couldn't be flushed to disk:\n" + path}};
        EXPECT_TRUE(windows == notWritten || windows == notFlushed) << "call " << nth << ": " << windows.size();
        EXPECT_EQ(Status(), path);
        EXPECT_TRUE(documentState.documentOpen);
        EXPECT_EQ(Rows(), (std::vector<Row>{{"a", "1"}, {"b", "204800"}}));
    }
}
