// What Save keeps of the archive it rewrites on Windows, what it refuses, and what it leaves
// beside it.

#include "EditorFixture.h"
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

// Whatever step of Save fails, also when the removal of its file by name fails after it, the
// archive stays byte for byte and hidden, the document stays, and no file is left beside it.
TEST_F(EditorTest, AFailedSaveLeavesTheArchiveAndNoFileBesideIt)
{
    std::string path = MakeArchive("a.viv", {{"a", "1"}, {"b", std::string(200 * 1024, 'b')}});
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    const Bytes original = ReadBytes(path);
    CreateMainDialog(path);
    AnswerEvery("Error", PressButton(IDOK));
    for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, 100) << "the save never succeeded";
        InjectRemovalFailure(false, true);
        InjectWriteFailure(nth, false);
        Click(IDC_SAVE);
        InjectWriteFailure(0, false);
        InjectRemovalFailure(false, false);
        std::vector<SeenWindow> windows = TakeSeenWindows();
        EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) << "step " << nth;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.viv"}) << "step " << nth;
        EXPECT_EQ(ReadBytes(path), original) << "step " << nth;
        if (windows.empty())
            break;
        EXPECT_EQ(windows, (std::vector<SeenWindow>{{"Error", "File couldn't be written:\n" + path}}))
            << "step " << nth;
        EXPECT_EQ(Status(), path);
        EXPECT_TRUE(documentState.documentOpen);
        EXPECT_EQ(Rows(), (std::vector<Row>{{"a", "1"}, {"b", "204800"}}));
    }
}
