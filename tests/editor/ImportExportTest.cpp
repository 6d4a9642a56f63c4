/*
 * Tests Import and Export against the real main dialog. Each test builds an archive in the
 * fixture's folder and opens it. It then queues the file dialogs and message boxes a button should
 * raise, clicks the button, and compares the windows answered, the rows, the selection, the status
 * text and the files on disk. Expectations are queued before Click, because the harness answers
 * them inside the command's modal loops. HeldFile keeps a file open for one scope, so that opening
 * or replacing it fails.
 */
#include <filesystem>

#include "EditorFixture.h"

namespace {
// Holds a file open so that no one else may open it (share mode 0), or replace it.
struct HeldFile {
    // The share mode sets what others may do meanwhile: 0 refuses every open, and FILE_SHARE_READ
    // admits readers but refuses writing and replacing.
    explicit HeldFile(const std::string& path, DWORD share)
        : handle(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldFile() { CloseHandle(handle); }
    HANDLE handle;
};
}  // namespace

TEST_F(EditorTest, ImportAppendsANewMember)
{
    std::string path = MakeArchive("a.viv", {{"a.txt", "0123456789"}});
    std::string loose = folder.File("New File.bin");
    // Bytes 0, 0x1a and 0xff must all arrive in the member unchanged, so the copy is checked as
    // binary.
    WriteBytes(loose, Bytes{0, 1, 2, 0x1a, 0xff});
    std::string empty = folder.File("empty");
    WriteBytes(empty, {});
    CreateMainDialog(path);
    // A row is selected first to show that Import appends rather than replacing the selected
    // member, and clears the selection.
    SelectRows({0});

    ExpectFileDialog("Import file", loose);
    Click(IDC_IMPORT);
    ExpectFileDialog("Import file", empty);
    Click(IDC_IMPORT);
    // The import dialog opens with an empty file name, so each seen text is "".
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Import file", ""}, {"Import file", ""}}));
    // New members go at the end in the order imported, named after the file without its folder;
    // the empty file becomes a member of size 0.
    EXPECT_EQ(Rows(), (std::vector<Row>{{"a.txt", "10"}, {"New File.bin", "5"}, {"empty", "0"}}));
    EXPECT_EQ(TableMembers()[1].second, std::string("\0\1\2\x1a\xff", 5));
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(Status(), path);
    EXPECT_EQ(documentState.currentPath, path);
    // The archive on disk still holds its one member: only the table changed.
    EXPECT_EQ(ArchiveMembers(path).size(), 1u) << "Import does not write the archive";

    // A name that differs in letter case is another name: no prompt.
    WriteBytes(folder.File("A.TXT"), BytesOf("upper"));
    ExpectFileDialog("Import file", folder.File("A.TXT"));
    Click(IDC_IMPORT);
    // Only the file dialog appears and no Replace prompt, because "A.TXT" and "a.txt" count as
    // different names.
    EXPECT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Rows().back(), (Row{"A.TXT", "5"}));
}

TEST_F(EditorTest, ImportOfAnExistingNameAsksFirst)
{
    // Two members of one name, as an archive from elsewhere may hold: the first is offered.
    std::string path = MakeArchive("a.viv", {{"x", "1"}, {"a.txt", "0123456789"}, {"a.txt", "second"}});
    // The loose file sits in a subfolder, so its name matches the member while its path differs;
    // the prompt shows names only.
    std::filesystem::create_directory(folder.path / "sub");
    std::string loose = folder.File("sub\\a.txt");
    WriteBytes(loose, BytesOf("twenty bytes of text"));
    CreateMainDialog(path);
    // 10 bytes is the first "a.txt" member, "0123456789"; 20 bytes is the loose file, "twenty
    // bytes of text".
    const std::string prompt = "Replace file:\n   a.txt (10 bytes)\nwith file:\n   a.txt (20 bytes)\n";

    ExpectFileDialog("Import file", loose);
    ExpectMessageBox("Replace file", IDCANCEL);
    Click(IDC_IMPORT);
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Import file", ""}, {"Replace file", prompt}}));
    // IDCANCEL leaves all three members as they were.
    EXPECT_EQ(TableMembers(), (Members{{"x", "1"}, {"a.txt", "0123456789"}, {"a.txt", "second"}}));
    EXPECT_EQ(Status(), path);

    ExpectFileDialog("Import file", loose);
    ExpectMessageBox("Replace file", IDOK);
    Click(IDC_IMPORT);
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Import file", ""}, {"Replace file", prompt}}));
    // Only the first "a.txt", at index 1, takes the new bytes; the one at index 2 keeps "second".
    EXPECT_EQ(TableMembers(), (Members{{"x", "1"}, {"a.txt", "twenty bytes of text"}, {"a.txt", "second"}}));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"x", "1"}, {"a.txt", "20"}, {"a.txt", "6"}}));
    EXPECT_EQ(Status(), path);
}

TEST_F(EditorTest, ImportIntoANewArchive)
{
    std::string loose = folder.File("only.txt");
    WriteBytes(loose, BytesOf("x"));
    CreateMainDialog();
    // With no document open, Import raises no window at all.
    Click(IDC_IMPORT);  // no document: nothing at all
    EXPECT_TRUE(Seen().empty());
    Click(IDC_NEW);
    ExpectFileDialog("Import file", loose);
    Click(IDC_IMPORT);
    EXPECT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"only.txt", "1"}}));
    // IDC_NEW starts an untitled document whose status shows this path.
    EXPECT_EQ(Status(), "C:\\unnamed.viv");
}

TEST_F(EditorTest, ImportReportsFilesItCannotTake)
{
    std::string path = MakeArchive("a.viv", {{"a", "1"}});
    std::string locked = folder.File("locked.bin");
    WriteBytes(locked, BytesOf("data"));
    std::string huge = FileTooLargeForAMember(folder);
    CreateMainDialog(path);

    // The holder lives to the end of the test, so locked.bin cannot be opened while both imports
    // run.
    HeldFile holder(locked, 0);
    ExpectFileDialog("Import file", locked);
    ExpectMessageBox("Error");
    Click(IDC_IMPORT);
    ExpectFileDialog("Import file", huge);
    ExpectMessageBox("Error");
    Click(IDC_IMPORT);
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Import file", ""},
                                               {"Error", "File couldn't be opened:\n" + locked},
                                               {"Import file", ""},
                                               {"Error", "File is too large:\n" + huge}}));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"a", "1"}}));
    EXPECT_EQ(Status(), path);
    // A refused file leaves the document open and its rows unchanged.
    EXPECT_TRUE(documentState.documentOpen);
}

TEST_F(EditorTest, ExportWritesEachSelectedMember)
{
    std::string path = MakeArchive("a.viv", {{"one.txt", "1"}, {"two.txt", "22"}, {"skip", "s"}, {"three.txt", ""}});
    std::string first = folder.File("first.out");
    std::string third = folder.File("third.out");
    WriteBytes(third, BytesOf("an older and much longer content"));
    CreateMainDialog(path);

    // With nothing selected, Export shows only this error.
    ExpectMessageBox("Error");
    Click(IDC_EXPORT);
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Error", "No file selected."}}));

    SelectRows({0, 1, 3});
    ExpectFileDialog("Export file", first);
    // The second dialog is cancelled, so two.txt is not written and row 1 stays selected; rows
    // that were written lose their selection.
    ExpectFileDialog("Export file", "");
    ExpectFileDialog("Export file", third);
    Click(IDC_EXPORT);
    // Each save dialog opens with the member's name as its file name.
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Export file", "one.txt"}, {"Export file", "two.txt"}, {"Export file", "three.txt"}}));
    EXPECT_EQ(ReadBytes(first), BytesOf("1"));
    // three.txt is empty, so the longer old content of third.out must be replaced whole, leaving 0
    // bytes.
    EXPECT_EQ(ReadBytes(third), Bytes{});
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(Status(), path);
}

// A member's name must not steer the save dialog into another folder or past its buffer.
TEST_F(EditorTest, ExportOffersOnlyASafeFileName)
{
    std::string path = MakeArchive("a.viv", {{"..\\..\\Windows\\evil:name?.txt", "e"},
                                             {"data/sub/level<1>.dat", "d"},
                                             {"tab\there|*\"", "t"},
                                             {"", "empty name"},
                                             {std::string(300, 'n'), "long"}});
    CreateMainDialog(path);
    SelectRows({0, 1, 2, 3, 4});
    for (int i = 0; i < 5; ++i)
        ExpectFileDialog("Export file", "");
    Click(IDC_EXPORT);
    std::vector<SeenWindow> seen = Seen();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].text, "evil_name_.txt");
    EXPECT_EQ(seen[1].text, "level_1_.dat");
    EXPECT_EQ(seen[2].text, "tab_here___");
    EXPECT_EQ(seen[3].text, "");
    EXPECT_EQ(seen[4].text, std::string(259, 'n'));
    // All five dialogs were cancelled, so every row stays selected.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2, 3, 4}));
}

// The safe writer keeps the old file whole; the row stays selected and the next one follows.
TEST_F(EditorTest, ExportReportsAFileItCannotWrite)
{
    std::string path = MakeArchive("a.viv", {{"a", "new content"}, {"b", "b"}});
    std::string held = folder.File("held.txt");
    WriteBytes(held, BytesOf("old"));
    std::string fine = folder.File("fine.txt");
    CreateMainDialog(path);
    SelectRows({0, 1});
    {
        // The inner scope closes the handle before held.txt is read back below.
        HeldFile holder(held, FILE_SHARE_READ);
        ExpectFileDialog("Export file", held);
        ExpectMessageBox("Error");
        ExpectFileDialog("Export file", fine);
        Click(IDC_EXPORT);
    }
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Export file", "a"},
                                               {"Error", "File couldn't be written:\n" + held},
                                               {"Export file", "b"}}));
    // The failed write leaves held.txt's old bytes, and the folder listing shows no temporary file
    // left beside it.
    EXPECT_EQ(ReadBytes(held), BytesOf("old"));
    EXPECT_EQ(ReadBytes(fine), BytesOf("b"));
    // Row 0 failed and stays selected; row 1 was written and lost its selection.
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Status(), path);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.viv", "fine.txt", "held.txt"}));
}

// Only a regular file is read: a device such as NUL would otherwise be taken for an empty file
// (Import) or a damaged archive (Open).
TEST_F(EditorTest, OpenAndImportRefuseADevice)
{
    // The start-up path is made absolute first: "\\.\NUL" for the device.
    char absolute[MAX_PATH];
    // length is the number of characters GetFullPathNameA wrote, used to build the expected error
    // text.
    DWORD length = GetFullPathNameA("NUL", MAX_PATH, absolute, nullptr);
    ExpectMessageBox("Error");
    CreateMainDialog("NUL");
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Error", "File couldn't be opened:\n" + std::string(absolute, length)}}));
    // The start-up open failed, so no document is open.
    EXPECT_EQ(Status(), "No VIV file opened...");

    std::string path = MakeArchive("a.viv", {{"a", "1"}});
    ExpectFileDialog("Open VIV file", path);
    Click(IDC_OPEN);
    EXPECT_EQ(Seen().size(), 1u);
    // In any folder, as Windows has it for the old device names.
    std::string device = folder.File("NUL");
    ExpectFileDialog("Import file", device);
    ExpectMessageBox("Error");
    Click(IDC_IMPORT);
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Import file", ""}, {"Error", "File couldn't be opened:\n" + device}}));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"a", "1"}}));
    EXPECT_EQ(Status(), path);
}
