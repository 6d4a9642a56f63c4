// The in-place edit of a member's name: an edit the user leaves unchanged keeps the name byte
// for byte, whatever the list and the ANSI -> Unicode -> ANSI conversions of its edit would
// make of it; a long name is shown and changed whole.

#include "EditorFixture.h"

namespace {
// A name of exactly length bytes, told apart from others by its first letter.
std::string NameOfLength(std::size_t length, char first)
{
    std::string name(1, first);
    while (name.size() < length)
        name += "-0123456789abcdefghijklmnopqrstuvwxyz";
    name.resize(length);
    return name;
}

class NameEditTest : public EditorTest {
protected:
    // Each row's name edited and left unchanged, in every way of beginning and ending the edit,
    // then saved: every name keeps every byte.
    void ExpectUnchangedEditsKeep(const std::vector<std::string>& names)
    {
        Members members;
        for (std::size_t i = 0; i < names.size(); ++i)
            members.emplace_back(names[i], std::to_string(i));
        for (EditBegun begun : {EditBegun::byRename, EditBegun::inTheList}) {
            for (EditEnded ended : {EditEnded::byEnter, EditEnded::byClickElsewhere}) {
                std::string way = std::string(begun == EditBegun::byRename ? "Rename" : "in the list") + ", " +
                                  (ended == EditEnded::byEnter ? "Enter" : "a click elsewhere");
                std::string path = MakeArchive("a.viv", members);
                CreateMainDialog(path);
                for (std::size_t row = 0; row < names.size(); ++row) {
                    BeginRowEditBy(begun, static_cast<int>(row));
                    EndRowEditBy(dialog, ended);
                    if (RowEditControl(dialog))
                        CancelRowEdit(dialog);  // a refused name begins a new edit
                    EXPECT_EQ(documentState.table[row].name, names[row]) << way << ", row " << row;
                }
                EXPECT_EQ(Seen(), std::vector<SeenWindow>{}) << way;
                Click(IDC_SAVE);
                EXPECT_TRUE(ArchiveMembers(path) == members) << way << ": the saved names differ";
                DestroyMainDialog();
            }
        }
    }
};

class JapaneseNameEditTest : public NameEditTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetACP(), 932u) << "run with LC_ALL=ja_JP.UTF-8";
        NameEditTest::SetUp();
    }
};
}  // namespace

// The list's edit holds 259 characters: longer names came back cut.
TEST_F(NameEditTest, AnUnchangedEditKeepsALongName)
{
    ExpectUnchangedEditsKeep({NameOfLength(300, 'a'), NameOfLength(259, 'b'), NameOfLength(260, 'c')});
}

// The whole name is in the edit, and a new name longer than the edit's usual limit is taken as
// typed.
TEST_F(NameEditTest, ALongNameIsEditedWhole)
{
    const std::string oldName = NameOfLength(300, 'o');
    const std::string newName = NameOfLength(280, 'n');
    for (EditBegun begun : {EditBegun::byRename, EditBegun::inTheList}) {
        const char* way = begun == EditBegun::byRename ? "Rename" : "in the list";
        std::string path = MakeArchive("a.viv", {{"a", "1"}, {oldName, "22"}});
        CreateMainDialog(path);
        BeginRowEditBy(begun, 1);
        HWND edit = RowEditControl(dialog);
        EXPECT_EQ(WindowTextOf(edit), oldName) << way;

        // Typed over the whole text, key by key.
        SendMessageA(edit, EM_SETSEL, 0, -1);
        for (char c : newName)
            SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
        EXPECT_EQ(WindowTextOf(edit), newName) << way;
        EndRowEditBy(dialog, EditEnded::byEnter);
        EXPECT_EQ(documentState.table[1].name, newName) << way;
        Click(IDC_SAVE);
        EXPECT_TRUE(ArchiveMembers(path) == (Members{{"a", "1"}, {newName, "22"}})) << way;
        EXPECT_TRUE(Seen().empty()) << way;
        DestroyMainDialog();
    }
}

// Code page 932 has no character for 81 20 nor 81 7F, and a lead byte at the end is half a
// character: the edit shows each as something else (81 20 and 81 7F as 81 45, the lead byte not
// at all). Beside the last name, "p" 81 45 "q.txt" is another member's name.
TEST_F(JapaneseNameEditTest, AnUnchangedEditKeepsEveryByte)
{
    ExpectUnchangedEditsKeep({"p\x81 q.txt", "p\x83"});
    ExpectUnchangedEditsKeep({"p\x81\x7Fq.txt", "p\x81\x45q.txt"});
}
