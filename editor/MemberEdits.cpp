#include <string>
#include <utility>
#include <vector>

#include "Commands.h"
#include "Document.h"
#include "ErrorTexts.h"
#include "Feedback.h"
#include "FileList.h"
#include "Names.h"

namespace {
int RowCount()
{
    return static_cast<int>(documentState.table.size());
}

// The edit of a row's name in progress, as it began: the edit and the text it was given, read
// back from it. A name's bytes may not survive the edit's Unicode text (in code page 932, 81 20
// comes back as 81 45 and a lead byte at the end not at all), so an edit is unchanged when its
// text is still what it read back then, whatever that is.
struct NameEdit {
    int row = -1;
    HWND edit = nullptr;
    std::string shown;
};
NameEdit nameEdit;

std::string EditText(HWND edit)
{
    // The length may count more than the text (for a Unicode window, two bytes a character);
    // the copy gives the true one.
    int length = GetWindowTextLengthA(edit);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(edit, text.data(), length + 1)));
    return text;
}

bool IsEditOfTheList(HWND edit)
{
    return edit && IsWindow(edit) && GetParent(edit) == fileListHandle;
}

// Calls act on the first selected row and leaves only targetRow(first) selected.
template <typename Act>
void ActOnFirstSelectedRow(int defaultTarget, Act act)
{
    int target = defaultTarget;
    bool first = true;
    for (int row = NextSelectedRow(-1); row != -1; row = NextSelectedRow(row)) {
        if (first)
            target = act(row, target);
        SetRowSelected(row, false);
        first = false;
    }
    SetRowSelected(target, true);
}

void SwapWithNeighbour(int row, int neighbour)
{
    EntryTable& table = documentState.table;
    std::swap(table[static_cast<std::size_t>(row)], table[static_cast<std::size_t>(neighbour)]);
    SetRowTexts(row, table[static_cast<std::size_t>(row)]);
    SetRowTexts(neighbour, table[static_cast<std::size_t>(neighbour)]);
    ScrollRowIntoView(neighbour);
}
}  // namespace

bool ReadyForSelectedRows(HWND dialog)
{
    if (!documentState.documentOpen)
        return false;
    if (CountSelectedRows() == 0) {
        ShowError(dialog, errorTexts::noFileSelected);
        return false;
    }
    return true;
}

void RenameMember(HWND dialog)
{
    if (!ReadyForSelectedRows(dialog))
        return;
    ActOnFirstSelectedRow(0, [](int row, int) {
        BeginRowEdit(row);
        return row;
    });
}

// The list fills its edit with the row's text as it got it: at most 259 characters, through its
// conversion to Unicode. The edit gets the whole name and room for it instead.
BOOL BeginRename(const NMLVDISPINFOA& request)
{
    nameEdit = NameEdit();
    int row = request.item.iItem;
    HWND edit = reinterpret_cast<HWND>(SendMessageA(fileListHandle, LVM_GETEDITCONTROL, 0, 0));
    if (!documentState.documentOpen || row < 0 || row >= RowCount() || !edit)
        return TRUE;
    const std::string& name = documentState.table[static_cast<std::size_t>(row)].name;
    if (static_cast<std::size_t>(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0)) < name.size())
        SendMessageA(edit, EM_SETLIMITTEXT, name.size(), 0);
    SetWindowTextA(edit, name.c_str());
    nameEdit = NameEdit{row, edit, EditText(edit)};
    return FALSE;
}

BOOL CommitRename(HWND dialog, const NMLVDISPINFOA& edit)
{
    NameEdit begun = std::exchange(nameEdit, NameEdit());
    // Null when the edit was cancelled, or (on Windows) confirmed unchanged.
    if (!documentState.documentOpen || edit.item.pszText == nullptr)
        return FALSE;
    int editedRow = edit.item.iItem;
    if (editedRow < 0 || editedRow >= RowCount())
        return FALSE;
    // pszText is a copy the list made of the edit's text, through its own conversions and,
    // depending on the list, into a buffer of its own size, which may cut it short: the edit
    // itself is read, which the list destroys only after this notification. Where it is gone
    // all the same, pszText is all there is.
    bool begunHere = begun.row == editedRow;
    std::string newName = begunHere && IsEditOfTheList(begun.edit) ? EditText(begun.edit) : edit.item.pszText;
    if (begunHere && newName == begun.shown)
        return TRUE;  // unchanged: the name keeps every byte
    if (newName.empty())
        return FALSE;
    EntryTable& table = documentState.table;
    for (int i = 0; i < RowCount(); ++i) {
        if (i != editedRow && NamesEqual(table[static_cast<std::size_t>(i)].name, newName)) {
            ShowError(dialog, errorTexts::fileNameAlreadyExists);
            // The list will not begin an edit while it is still ending this one.
            PostMessageA(dialog, restartRowEditMessage, static_cast<WPARAM>(editedRow), 0);
            return FALSE;
        }
    }
    table[static_cast<std::size_t>(editedRow)].name = std::move(newName);
    SetRowName(editedRow, table[static_cast<std::size_t>(editedRow)].name);
    return TRUE;
}

// Compacts the table in place: the one allocation comes before any change, so the document
// survives its failure.
void RemoveMembers(HWND dialog)
{
    if (!ReadyForSelectedRows(dialog))
        return;
    std::vector<bool> selected(documentState.table.size());
    for (int row = NextSelectedRow(-1); row != -1; row = NextSelectedRow(row))
        selected[static_cast<std::size_t>(row)] = true;
    EntryTable& table = documentState.table;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (selected[i])
            continue;
        if (kept != i)
            table[kept] = std::move(table[i]);
        ++kept;
    }
    table.erase(table.begin() + static_cast<std::ptrdiff_t>(kept), table.end());
    RefreshFileList();
}

void MoveMemberUp(HWND dialog)
{
    if (!ReadyForSelectedRows(dialog))
        return;
    ActOnFirstSelectedRow(0, [](int row, int target) {
        if (row == 0)
            return target;
        SwapWithNeighbour(row, row - 1);
        return row - 1;
    });
}

void MoveMemberDown(HWND dialog)
{
    if (!ReadyForSelectedRows(dialog))
        return;
    ActOnFirstSelectedRow(RowCount() - 1, [](int row, int target) {
        if (row + 1 >= RowCount())
            return target;
        SwapWithNeighbour(row, row + 1);
        return row + 1;
    });
}
