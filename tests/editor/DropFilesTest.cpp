// Files dropped on the dialog, as Explorer hands them over (DropFiles): each is imported as
// Import does after its file dialog.

#include <filesystem>

#include "EditorFixture.h"

namespace {
// A drop's block is given back by its receiver (DragFinish): a freed handle has no size.
bool Freed(HGLOBAL block)
{
    return GlobalSize(block) == 0;
}
}  // namespace

using DropTest = EditorTest;

TEST_F(DropTest, DroppedFilesAreImportedInTheirOrder)
{
    std::string path = MakeArchive("a.viv", {{"x", "1"}, {"a.txt", "0123456789"}});
    std::filesystem::create_directory(folder.path / "sub");
    std::string replacing = folder.File("sub\\a.txt");
    WriteBytes(replacing, BytesOf("twenty bytes of text"));
    std::string added = folder.File("new file.bin");
    WriteBytes(added, Bytes{0, 1, 0xff});
    CreateMainDialog(path);
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the dialog takes no dropped files";
    SelectRows({0});

    std::string statusAtPrompt;
    std::vector<Row> rowsAtPrompt;
    ExpectWindow("Replace file", [&](HWND box) {
        statusAtPrompt = Status();
        rowsAtPrompt = Rows();
        PressButton(IDOK)(box);
    });
    HGLOBAL block = DropFiles(dialog, {added, replacing});
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{
                          {"Replace file", "Replace file:\n   a.txt (10 bytes)\nwith file:\n   a.txt (20 bytes)\n"}}));
    EXPECT_EQ(statusAtPrompt, "Importing file...");
    EXPECT_EQ(rowsAtPrompt, (std::vector<Row>{{"x", "1"}, {"a.txt", "10"}, {"new file.bin", "3"}}))
        << "the first file is imported before the second";
    EXPECT_EQ(TableMembers(),
              (Members{{"x", "1"}, {"a.txt", "twenty bytes of text"}, {"new file.bin", std::string("\0\1\xff", 3)}}));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"x", "1"}, {"a.txt", "20"}, {"new file.bin", "3"}}));
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(Status(), path);
    EXPECT_EQ(documentState.currentPath, path);
    EXPECT_TRUE(Freed(block));

    // Refused at the prompt: that file changes nothing.
    WriteBytes(replacing, BytesOf("other"));
    ExpectMessageBox("Replace file", IDCANCEL);
    DropFiles(dialog, {replacing});
    EXPECT_EQ(Seen().size(), 1u);
    EXPECT_EQ(TableMembers()[1], (std::pair<std::string, std::string>{"a.txt", "twenty bytes of text"}));
    EXPECT_EQ(Status(), path);

    Click(IDC_SAVE);
    EXPECT_TRUE(ArchiveMembers(path) == TableMembers());
}

// A file that cannot be taken is reported as Import reports it and changes nothing; the files
// after it are still imported.
TEST_F(DropTest, AFolderOrAFileThatCannotBeTakenIsReported)
{
    std::string path = MakeArchive("a.viv", {{"a", "1"}});
    std::filesystem::create_directory(folder.path / "sub");
    std::string subFolder = folder.File("sub");
    std::string good = folder.File("good.txt");
    WriteBytes(good, BytesOf("good"));
    std::string huge = FileTooLargeForAMember(folder);
    std::string missing = folder.File("missing.txt");
    CreateMainDialog(path);

    std::vector<std::string> statusAtErrors;
    auto answer = [&](HWND box) {
        statusAtErrors.push_back(Status());
        PressButton(IDOK)(box);
    };
    ExpectWindow("Error", answer);
    ExpectWindow("Error", answer);
    ExpectWindow("Error", answer);
    HGLOBAL block = DropFiles(dialog, {subFolder, good, huge, missing});
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Error", "File couldn't be opened:\n" + subFolder},
                                               {"Error", "File is too large:\n" + huge},
                                               {"Error", "File couldn't be opened:\n" + missing}}));
    EXPECT_EQ(statusAtErrors, (std::vector<std::string>{path, path, path}));
    EXPECT_EQ(TableMembers(), (Members{{"a", "1"}, {"good.txt", "good"}}));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"a", "1"}, {"good.txt", "4"}}));
    EXPECT_EQ(Status(), path);
    EXPECT_TRUE(Freed(block));
}

// As for Import: nothing at all while no document is open, but the drop's memory is given back.
TEST_F(DropTest, NothingHappensWithoutADocument)
{
    std::string file = folder.File("file.txt");
    WriteBytes(file, BytesOf("x"));
    CreateMainDialog();
    HGLOBAL block = DropFiles(dialog, {file});
    EXPECT_TRUE(Seen().empty());
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(documentState.table.empty());
    EXPECT_EQ(Status(), "No VIV file opened...");
    EXPECT_TRUE(Freed(block));

    Click(IDC_NEW);
    DropFiles(dialog, {file});
    EXPECT_EQ(Rows(), (std::vector<Row>{{"file.txt", "1"}}));
    EXPECT_TRUE(Seen().empty());
}

// A drop can reach the dialog while Import waits at its prompt: it is let go, and the command
// ends as it would have.
TEST_F(DropTest, ADropWhileACommandWaitsIsLetGo)
{
    std::string path = MakeArchive("a.viv", {{"a.txt", "0123456789"}});
    std::filesystem::create_directory(folder.path / "sub");
    std::string replacing = folder.File("sub\\a.txt");
    WriteBytes(replacing, BytesOf("new"));
    std::string dropped = folder.File("dropped.txt");
    WriteBytes(dropped, BytesOf("dropped"));
    CreateMainDialog(path);
    HGLOBAL block = nullptr;
    ExpectFileDialog("Import file", replacing);
    ExpectWindow("Replace file", [&](HWND box) {
        block = DropFiles(dialog, {dropped});
        PressButton(IDOK)(box);
    });
    Click(IDC_IMPORT);
    EXPECT_EQ(Seen().size(), 2u);
    EXPECT_EQ(TableMembers(), (Members{{"a.txt", "new"}}));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"a.txt", "3"}}));
    EXPECT_TRUE(Freed(block));
}
