/*
 * Drives the program's real main dialog the way the platform would: each helper sends or posts the
 * window messages of a click, key, drop or edit, then pumps the queue so the dialog's handlers
 * finish before the test reads the result. SetUp resets the shared documentState and starts the
 * harness answering the windows a command raises. TearDown destroys the dialog, stops answering,
 * and then checks that the test took every window that was answered. The reading helpers query the
 * list and status controls directly, while TableMembers reads documentState. Archives are written
 * and read through SaveArchive and LoadArchive in the test's temp folder.
 */
#include "EditorFixture.h"

#include <shlobj.h>

#include <cstring>

#include "CommandLine.h"
#include "VivArchive.h"

// Google Test finds this overload by argument lookup, so a failing comparison of SeenWindow values
// prints as {"caption", "text"}.
void PrintTo(const SeenWindow& window, std::ostream* out)
{
    *out << "{\"" << window.caption << "\", \"" << window.text << "\"}";
}

void EditorTest::SetUp()
{
    instanceHandle = GetModuleHandleA(nullptr);
    // documentState is global and shared with the dialog code, so without this reset a test would
    // inherit the previous test's table and path.
    documentState = DocumentState();
    StartAnswering();
}

void EditorTest::TearDown()
{
    // The dialog is destroyed while the harness still answers, so any window raised during
    // destruction is handled before answering stops.
    DestroyMainDialog();
    StopAnswering();
    EXPECT_TRUE(TakeSeenWindows().empty()) << "windows the test did not look at";
}

void EditorTest::DestroyMainDialog()
{
    // The null check lets TearDown run when no dialog was made or a test already destroyed it, and
    // the reset keeps a later call from using a stale handle.
    if (dialog)
        DestroyWindow(dialog);
    dialog = nullptr;
    PumpMessages();
}

void EditorTest::CreateMainDialog(const std::string& commandLine)
{
    // The state the dialog's creation starts from is set first: the path the command-line text
    // gives and no open document.
    documentState.currentPath = StartupArchivePath(commandLine.c_str());
    documentState.documentOpen = false;
    ClearTable();
    // The dialog is made modeless and without an owner, so it returns at once and the test drives
    // it between calls.
    dialog = CreateDialogParamA(instanceHandle, MAKEINTRESOURCEA(IDD_MAIN_DIALOG), nullptr, MainDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    PumpMessages();
}

void EditorTest::Click(int button)
{
    // SendMessage runs the dialog's WM_COMMAND handler before it returns, and the pump that
    // follows handles whatever that handler posted.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    PumpMessages();
}

std::string EditorTest::Status() const
{
    return ControlText(dialog, IDC_STATUS_FIELD);
}

std::vector<Row> EditorTest::Rows() const
{
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<Row> rows;
    for (int row = 0; row < count; ++row) {
        std::string texts[2];
        for (int column = 0; column < 2; ++column) {
            // Each cell is read through a 1024-byte buffer, so text longer than 1023 characters
            // comes back cut short.
            char buffer[1024] = {};
            LVITEMA item = {};
            item.iSubItem = column;
            item.pszText = buffer;
            item.cchTextMax = sizeof buffer;
            SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            texts[column] = buffer;
        }
        rows.emplace_back(texts[0], texts[1]);
    }
    return rows;
}

std::vector<int> EditorTest::SelectedRows() const
{
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<int> rows;
    for (int row = 0; row < count; ++row)
        if (SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED))
            rows.push_back(row);
    return rows;
}

void EditorTest::SelectRows(const std::vector<int>& rows)
{
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    // An index of -1 applies the state to every row; with state 0, this clears the whole
    // selection. For example, SelectRows({0, 2}) on three rows first clears all three, then
    // selects rows 0 and 2.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    for (int row : rows)
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

POINT EditorTest::RowPoint(int row) const
{
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    RECT label = {};
    // LVM_GETITEMRECT reads which part of the row to measure from rect.left. For a label from top
    // 20 to bottom 36, the point's y is 28.
    label.left = LVIR_LABEL;
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
    return POINT{label.left + 4, (label.top + label.bottom) / 2};
}

POINT EditorTest::PointBelowTheRows() const
{
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    RECT client = {};
    GetClientRect(list, &client);
    // This point lies below the last row only while the rows don't fill the list's client area.
    return POINT{client.left + 4, client.bottom - 4};
}

void EditorTest::RightClick(POINT point)
{
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    POINT screen = point;
    ClientToScreen(list, &screen);
    // A posted mouse message carries the cursor's position as the message's own, which the
    // list takes for where its context menu was asked for.
    SetCursorPos(screen.x, screen.y);
    LPARAM where = MAKELPARAM(point.x, point.y);
    PostMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, where);
    PostMessageA(list, WM_RBUTTONUP, 0, where);
    PumpMessages();
}

void EditorTest::PressKeysOnList(const std::vector<WORD>& keys)
{
    HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
    SetForegroundWindow(dialog);
    SetFocus(list);
    // SetFocus fails unless the dialog's thread has the foreground, and keys sent while another
    // window has focus would miss the list.
    ASSERT_EQ(GetFocus(), list);
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    // SendInput returns how many events it inserted, so a count below 2 × keys.size() means some
    // presses never reached the queue.
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
    // The input reaches the thread's queue a moment later.
    PumpMessages(500);
}

void EditorTest::BeginRowEditBy(EditBegun how, int row)
{
    SelectRows({row});
    // In the list's own gesture, SelectRows has already selected the row, so the click lands on a
    // selected name, which the list takes as a request to edit it.
    if (how == EditBegun::byRename) {
        Click(IDC_RENAME);
    } else {
        HWND list = GetDlgItem(dialog, IDC_FILE_LIST);
        SetFocus(list);
        SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
        RECT label = {};
        label.left = LVIR_LABEL;
        SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
        LPARAM where = MAKELPARAM(label.left + 4, (label.top + label.bottom) / 2);
        SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, where);
        SendMessageA(list, WM_LBUTTONUP, 0, where);
        // The list begins the edit once no second click has followed within the double-click
        // time.
        for (DWORD start = GetTickCount(); !RowEditControl(dialog) && GetTickCount() - start < 5000;)
            PumpMessages(20);
    }
    ASSERT_NE(RowEditControl(dialog), nullptr) << "no edit began";
}

void EditorTest::OpenThroughDialog(const std::string& path)
{
    // The answer is registered before the click, so the harness fills in the Open dialog with path
    // when it appears.
    ExpectFileDialog("Open VIV file", path);
    Click(IDC_OPEN);
    ASSERT_EQ(Seen().size(), 1u);
    ASSERT_EQ(Status(), path);
}

std::string EditorTest::MakeArchive(const std::string& fileName,
                                    const std::vector<std::pair<std::string, std::string>>& members)
{
    EntryTable table;
    for (const auto& [name, content] : members)
        table.push_back(Entry(name, content));
    std::string path = folder.File(fileName);
    SaveArchive(path, table);
    return path;
}

std::vector<SeenWindow> EditorTest::Seen()
{
    EXPECT_TRUE(AllExpectedMet()) << "an expected window did not appear";
    return TakeSeenWindows();
}

namespace {
Members MembersOf(const EntryTable& table)
{
    Members members;
    for (const ArchiveEntry& entry : table)
        members.emplace_back(entry.name, std::string(entry.data.begin(), entry.data.end()));
    return members;
}
}  // namespace

Members ArchiveMembers(const std::string& path)
{
    EntryTable table;
    LoadArchive(path, table);
    return MembersOf(table);
}

Members TableMembers()
{
    // This reads the document's table itself, not the rows the list shows.
    return MembersOf(documentState.table);
}

std::string FileTooLargeForAMember(const TempFolder& folder)
{
    std::string path = folder.File("huge.bin");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    LARGE_INTEGER length;
    // This length is 2^32 bytes, one more than the largest value a 32-bit length holds. Moving the
    // pointer there and setting the end extends the file without writing any data.
    length.QuadPart = 0x100000000LL;
    SetFilePointerEx(file, length, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    return path;
}

HWND RowEditControl(HWND dialog)
{
    // LVM_GETEDITCONTROL returns null when no edit is in progress, which is what the helpers below
    // test for.
    return reinterpret_cast<HWND>(SendMessageA(GetDlgItem(dialog, IDC_FILE_LIST), LVM_GETEDITCONTROL, 0, 0));
}

void ConfirmRowEdit(HWND dialog, const std::string& text)
{
    HWND edit = RowEditControl(dialog);
    ASSERT_NE(edit, nullptr) << "no edit in progress";
    SetWindowTextA(edit, text.c_str());
    // Enter ends the edit and keeps the new text, and the list reports the end to the dialog as
    // LVN_ENDLABELEDIT.
    SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    PumpMessages();
}

void EndRowEditBy(HWND dialog, EditEnded how)
{
    HWND edit = RowEditControl(dialog);
    ASSERT_NE(edit, nullptr) << "no edit in progress";
    if (how == EditEnded::byEnter) {
        SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    } else {
        // A click on the status field, which takes the focus.
        HWND status = GetDlgItem(dialog, IDC_STATUS_FIELD);
        // (2, 2) is in client coordinates, just inside the status field's top-left corner.
        SendMessageA(status, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessageA(status, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }
    PumpMessages();
    EXPECT_EQ(RowEditControl(dialog), nullptr) << "the edit did not end";
}

void CancelRowEdit(HWND dialog)
{
    HWND edit = RowEditControl(dialog);
    ASSERT_NE(edit, nullptr) << "no edit in progress";
    // Escape ends the edit without a text, so the row should keep its name.
    SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    PumpMessages();
}

HGLOBAL DropFiles(HWND dialog, const std::vector<std::string>& paths)
{
    // The header, then each path ended by a NUL, then one more NUL; made without the heap, for
    // the tests that make its allocations fail.
    std::size_t size = sizeof(DROPFILES) + 1;
    for (const std::string& path : paths)
        size += path.size() + 1;
    // GMEM_ZEROINIT leaves the final NUL, the drop point and fNC as zero without writing them.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = FALSE;
    char* at = reinterpret_cast<char*>(header) + sizeof(DROPFILES);
    for (const std::string& path : paths) {
        std::memcpy(at, path.c_str(), path.size() + 1);
        at += path.size() + 1;
    }
    GlobalUnlock(block);
    // The block is posted rather than sent, so the drop comes through the queue like one from the
    // shell.
    PostMessageA(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
    PumpMessages();
    return block;
}
