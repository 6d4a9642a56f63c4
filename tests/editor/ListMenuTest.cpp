#include <filesystem>
#include <functional>

#include "EditorFixture.h"

namespace {
// The menu's items as the harness sees them, with every item enabled.
const std::string allItems = "&Replace...|-|&Export|Re&name|Re&move|-|Move &Up|Move &Down";
const std::string replaceGreyed = "&Replace... (greyed)|-|&Export|Re&name|Re&move|-|Move &Up|Move &Down";
const std::string allGreyed =
    "&Replace... (greyed)|-|&Export (greyed)|Re&name (greyed)|Re&move (greyed)|-|Move &Up (greyed)|Move &Down (greyed)";

// Holds a file open so that no one else may open it.
struct HeldFile {
    explicit HeldFile(const std::string& path)
        : handle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldFile() { CloseHandle(handle); }
    HANDLE handle;
};
}  // namespace

// Names with backslashes in no sorted order, as archives made on Windows have them: the member
// keeps its name, its place and its row, and only its bytes change in the saved archive.
TEST_F(EditorTest, ReplaceFromTheContextMenuKeepsNameAndPlace)
{
    const Members before = {{"data\\cars\\z.fsh", "zz"},
                            {"data\\cars\\a.fsh", "old a"},
                            {"readme.txt", "read me"},
                            {"art\\b.tga", "b"}};
    std::string path = MakeArchive("game.viv", before);
    std::string expected = MakeArchive("expected.viv", {{"data\\cars\\z.fsh", "zz"},
                                                         {"data\\cars\\a.fsh", std::string("new\0a\x1a\xff", 7)},
                                                         {"readme.txt", "read me"},
                                                         {"art\\b.tga", "b"}});
    std::string loose = folder.File("a.fsh");
    WriteBytes(loose, Bytes{'n', 'e', 'w', 0, 'a', 0x1a, 0xff});
    CreateMainDialog(path);

    ExpectMenu(IDC_REPLACE);
    ExpectFileDialog("Replace", loose);
    RightClick(RowPoint(1));
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"context menu", allItems}, {"Replace", ""}}));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"data\\cars\\z.fsh", "2"},
                                        {"data\\cars\\a.fsh", "7"},
                                        {"readme.txt", "7"},
                                        {"art\\b.tga", "1"}}));
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(Status(), path);
    EXPECT_EQ(ArchiveMembers(path), before) << "Replace does not write the archive";

    Click(IDC_SAVE);
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(ReadBytes(path), ReadBytes(expected));
}

// The keyboard's menu opens at the selected row, which it scrolls into view first.
TEST_F(EditorTest, ContextMenuOpensFromTheKeyboard)
{
    Members members;
    for (int i = 0; i < 40; ++i)
        members.emplace_back("member" + std::to_string(i), std::string(static_cast<std::size_t>(i), 'x'));
    std::string path = MakeArchive("many.viv", members);
    const struct {
        const char* what;
        std::vector<WORD> keys;
    } cases[] = {
        {"Shift+F10", {VK_SHIFT, VK_F10}},
        {"the menu key", {VK_APPS}},
    };
    HWND list = nullptr;
    for (const auto& c : cases) {
        CreateMainDialog(path);
        list = GetDlgItem(dialog, IDC_FILE_LIST);
        SelectRows({30});
        SendMessageA(list, LVM_ENSUREVISIBLE, 0, FALSE);
        // Where the menu and row 30 were while the menu was open.
        RECT menuBox = {};
        RECT label = {};
        ExpectWindow("context menu", [&](HWND menu) {
            GetWindowRect(menu, &menuBox);
            label.left = LVIR_LABEL;
            SendMessageA(list, LVM_GETITEMRECT, 30, reinterpret_cast<LPARAM>(&label));
            ChooseMenuItem(IDC_MOVE_UP)(menu);
        });
        PressKeysOnList(c.keys);
        EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"context menu", allItems}})) << c.what;
        EXPECT_EQ(TableMembers()[29].first, "member30") << c.what;
        EXPECT_EQ(SelectedRows(), std::vector<int>{29}) << c.what;

        RECT client = {};
        GetClientRect(list, &client);
        EXPECT_TRUE(label.top >= client.top && label.bottom <= client.bottom) << c.what << ": the row is in view";
        POINT corner = {label.left, label.bottom};
        ClientToScreen(list, &corner);
        EXPECT_EQ(menuBox.left, corner.x) << c.what;
        EXPECT_EQ(menuBox.top, corner.y) << c.what;
        DestroyMainDialog();
    }
}

// Each item runs the command of its button: the same windows, the same document, rows and
// files afterwards. The right click is on a selected row, which keeps the selection.
TEST_F(EditorTest, ContextMenuItemsActAsTheirButtons)
{
    const Members members = {{"m0", "0"}, {"m1", "11"}, {"m2", "222"}, {"m3", "3333"}};
    std::string path = MakeArchive("a.viv", members);
    std::string exported = folder.File("exported.bin");
    const struct {
        const char* what;
        int command;
        std::vector<int> selected;
        std::function<void()> expectWindows;
        std::function<void(HWND)> finish;
    } cases[] = {
        {"Export", IDC_EXPORT, {1, 2},
         [&] {
             ExpectFileDialog("Export file", exported);
             ExpectFileDialog("Export file", "");
         },
         nullptr},
        {"Rename", IDC_RENAME, {2}, nullptr, [](HWND d) { ConfirmRowEdit(d, "renamed"); }},
        {"Remove", IDC_REMOVE, {0, 3}, nullptr, nullptr},
        {"Move Up", IDC_MOVE_UP, {2, 3}, nullptr, nullptr},
        {"Move Down", IDC_MOVE_DOWN, {1}, nullptr, nullptr},
    };
    struct Outcome {
        Members members;
        std::vector<Row> rows;
        std::vector<int> selected;
        std::vector<SeenWindow> seen;
        Bytes exported;
        bool operator==(const Outcome&) const = default;
    };
    for (const auto& c : cases) {
        Outcome outcomes[2];
        for (bool fromMenu : {false, true}) {
            std::filesystem::remove(exported);
            CreateMainDialog(path);
            SelectRows(c.selected);
            if (fromMenu)
                ExpectMenu(static_cast<UINT>(c.command));
            if (c.expectWindows)
                c.expectWindows();
            if (fromMenu)
                RightClick(RowPoint(c.selected.back()));
            else
                Click(c.command);
            if (c.finish)
                c.finish(dialog);
            Outcome& outcome = outcomes[fromMenu];
            outcome = Outcome{TableMembers(), Rows(), SelectedRows(), Seen(),
                              std::filesystem::exists(exported) ? ReadBytes(exported) : Bytes{}};
            DestroyMainDialog();
        }
        std::vector<SeenWindow> menuFirst = outcomes[0].seen;
        menuFirst.insert(menuFirst.begin(),
                         SeenWindow{"context menu", c.selected.size() == 1 ? allItems : replaceGreyed});
        EXPECT_EQ(outcomes[1].seen, menuFirst) << c.what;
        outcomes[1].seen = outcomes[0].seen;
        EXPECT_EQ(outcomes[1], outcomes[0]) << c.what;
        // And the command did something.
        EXPECT_TRUE(outcomes[0].members != members || outcomes[0].selected != c.selected) << c.what;
    }
}

// An item that would do nothing is greyed, and Replace also while several rows are selected:
// it would not know which to take. A right click selects the row under the cursor, keeps a
// selection it falls into, and clears it below the rows, as in Explorer.
TEST_F(EditorTest, ContextMenuGreysWhatWouldDoNothing)
{
    std::string path = MakeArchive("a.viv", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    CreateMainDialog();
    ExpectMenu(IDC_REPLACE);  // a greyed item does nothing when chosen
    RightClick(PointBelowTheRows());
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"context menu", allGreyed}})) << "no document";

    OpenThroughDialog(path);
    const struct {
        const char* what;
        std::vector<int> selected;
        bool belowTheRows;
        int row;
        std::string items;
        std::vector<int> selectedAfter;
    } cases[] = {
        {"a row of none selected", {}, false, 2, allItems, {2}},
        {"another row than the selected", {0}, false, 1, allItems, {1}},
        {"one of two selected rows", {0, 2}, false, 2, replaceGreyed, {0, 2}},
        {"below the rows", {1}, true, 0, allGreyed, {}},
    };
    // Replace is chosen each time: where it is enabled its dialog opens (and is cancelled).
    for (const auto& c : cases) {
        SelectRows(c.selected);
        ExpectMenu(IDC_REPLACE);
        std::vector<SeenWindow> windows = {{"context menu", c.items}};
        if (c.items == allItems) {
            ExpectFileDialog("Replace", "");
            windows.push_back({"Replace", ""});
        }
        RightClick(c.belowTheRows ? PointBelowTheRows() : RowPoint(c.row));
        EXPECT_EQ(Seen(), windows) << c.what;
        EXPECT_EQ(SelectedRows(), c.selectedAfter) << c.what;
    }
    EXPECT_EQ(TableMembers(), (Members{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}

// The command itself, whatever sends it, needs an open document and exactly one selected row.
TEST_F(EditorTest, ReplaceWithoutOneSelectedRowDoesNothing)
{
    std::string path = MakeArchive("a.viv", {{"a", "1"}, {"b", "2"}});
    CreateMainDialog();
    Click(IDC_REPLACE);
    OpenThroughDialog(path);
    for (const std::vector<int>& selected : {std::vector<int>{}, std::vector<int>{0, 1}}) {
        SelectRows(selected);
        Click(IDC_REPLACE);
        EXPECT_EQ(SelectedRows(), selected);
    }
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(TableMembers(), (Members{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(Status(), path);
}

// Replace reads its file as Import does: the same refusals with the same words, and the
// member stays as it was after each of them.
TEST_F(EditorTest, ReplaceReportsFilesItCannotTake)
{
    std::string path = MakeArchive("a.viv", {{"a", "1"}, {"b", "22"}});
    std::string locked = folder.File("locked.bin");
    WriteBytes(locked, BytesOf("data"));
    std::string huge = FileTooLargeForAMember(folder);
    std::string device = folder.File("NUL");
    std::string empty = folder.File("empty");
    WriteBytes(empty, {});
    CreateMainDialog(path);
    SelectRows({1});
    {
        HeldFile holder(locked);
        for (const std::string& file : {locked, huge, device, std::string()}) {
            ExpectFileDialog("Replace", file);
            if (!file.empty())
                ExpectMessageBox("Error");
            Click(IDC_REPLACE);
        }
    }
    EXPECT_EQ(Seen(), (std::vector<SeenWindow>{{"Replace", ""},
                                               {"Error", "File couldn't be opened:\n" + locked},
                                               {"Replace", ""},
                                               {"Error", "File is too large:\n" + huge},
                                               {"Replace", ""},
                                               {"Error", "File couldn't be opened:\n" + device},
                                               {"Replace", ""}}));
    EXPECT_EQ(TableMembers(), (Members{{"a", "1"}, {"b", "22"}}));
    EXPECT_EQ(Status(), path);
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});

    ExpectFileDialog("Replace", empty);
    Click(IDC_REPLACE);
    EXPECT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"a", "1"}, {"b", "0"}}));
}

// A file dropped while a row is selected is imported, named after itself: no replace.
TEST_F(EditorTest, ADropOnASelectedRowImports)
{
    std::string path = MakeArchive("a.viv", {{"a", "1"}, {"b", "2"}});
    std::string loose = folder.File("dropped.txt");
    WriteBytes(loose, BytesOf("new"));
    CreateMainDialog(path);
    SelectRows({0});
    DropFiles(dialog, {loose});
    EXPECT_EQ(TableMembers(), (Members{{"a", "1"}, {"b", "2"}, {"dropped.txt", "new"}}));
    EXPECT_TRUE(Seen().empty());
}

// WM_CONTEXTMENU as the platform hands it to the dialog: the scroll bars and the column
// headers of the list keep their own menus (the dialog answers FALSE for the default
// handling), and so does any other window.
TEST_F(EditorTest, ContextMenuOnlyForTheRows)
{
    Members members;
    for (int i = 0; i < 40; ++i)
        members.emplace_back("m" + std::to_string(i), "x");
    CreateMainDialog(MakeArchive("many.viv", members));
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    RECT listBox = {};
    GetWindowRect(list, &listBox);
    RECT headerBox = {};
    GetWindowRect(reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0)), &headerBox);
    POINT onRow = RowPoint(3);
    ClientToScreen(list, &onRow);
    const struct {
        const char* what;
        HWND from;
        POINT where;
        INT_PTR handled;
    } cases[] = {
        {"a row", list, onRow, TRUE},
        {"the keyboard", list, {-1, -1}, TRUE},
        {"the vertical scroll bar", list, {listBox.right - 4, (listBox.top + listBox.bottom) / 2}, FALSE},
        {"the column headers", list,
         {(headerBox.left + headerBox.right) / 2, (headerBox.top + headerBox.bottom) / 2}, FALSE},
        {"the status field", GetDlgItem(dialog, IDC_STATUS_FIELD), onRow, FALSE},
    };
    for (const auto& c : cases) {
        if (c.handled)
            ExpectMenu(0);
        LPARAM where = MAKELPARAM(c.where.x, c.where.y);
        EXPECT_EQ(MainDialogProc(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c.from), where), c.handled) << c.what;
        PumpMessages();
        EXPECT_EQ(Seen().size(), c.handled ? 1u : 0u) << c.what;
    }
}

// Each item has a key of its own, so that a key runs its item at once: with two items of one
// key the key only moves between them.
TEST_F(EditorTest, EachMenuItemRunsByItsKey)
{
    const Members members = {{"m0", "0"}, {"m1", "11"}, {"m2", "222"}};
    std::string path = MakeArchive("a.viv", members);
    const struct {
        char key;
        std::vector<SeenWindow> seen;
        std::function<void(HWND)> finish;
        Members after;
    } cases[] = {
        {'r', {{"context menu", allItems}, {"Replace", ""}}, nullptr, members},
        {'e', {{"context menu", allItems}, {"Export file", "m1"}}, nullptr, members},
        {'n', {{"context menu", allItems}}, [](HWND d) { ConfirmRowEdit(d, "renamed"); },
         {{"m0", "0"}, {"renamed", "11"}, {"m2", "222"}}},
        {'m', {{"context menu", allItems}}, nullptr, {{"m0", "0"}, {"m2", "222"}}},
        {'u', {{"context menu", allItems}}, nullptr, {{"m1", "11"}, {"m0", "0"}, {"m2", "222"}}},
        {'d', {{"context menu", allItems}}, nullptr, {{"m0", "0"}, {"m2", "222"}, {"m1", "11"}}},
    };
    for (const auto& c : cases) {
        CreateMainDialog(path);
        SelectRows({1});
        // The character the keyboard gives: the menu picks its item by the character.
        ExpectWindow("context menu", [key = c.key](HWND menu) { PostMessageA(menu, WM_CHAR, static_cast<unsigned char>(key), 1); });
        if (c.key == 'r')
            ExpectFileDialog("Replace", "");
        if (c.key == 'e')
            ExpectFileDialog("Export file", "");
        RightClick(RowPoint(1));
        if (c.finish)
            c.finish(dialog);
        EXPECT_EQ(Seen(), c.seen) << c.key;
        EXPECT_EQ(TableMembers(), c.after) << c.key;
        DestroyMainDialog();
    }
}
