#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Document.h"
#include "Editor.h"
#include "Fixtures.h"
#include "Harness.h"

void PrintTo(const SeenWindow& window, std::ostream* out);

using Row = std::pair<std::string, std::string>;  // name, size text

// How the user begins the in-place edit of a row's name: with Rename, or with the list's own
// gesture, a click on the name of a row that is selected already.
enum class EditBegun { byRename, inTheList };
// How the user ends it: Enter, or a click elsewhere in the dialog, which takes the focus from
// the edit.
enum class EditEnded { byEnter, byClickElsewhere };

// A fresh document state and, once CreateMainDialog has run, the real main dialog, created
// modeless from the program's own template so the test can drive it between commands.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the start-up as the program does, with this command-line text.
    void CreateMainDialog(const std::string& commandLine = "");
    // Destroys it as the platform does at the end, and handles what that posts.
    void DestroyMainDialog();
    void Click(int button);
    std::string Status() const;
    std::vector<Row> Rows() const;
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    // A point on the list, in its client coordinates: on the name of a row (scrolled into view),
    // or below the last row.
    POINT RowPoint(int row) const;
    POINT PointBelowTheRows() const;
    // A right click on the list as the platform delivers the mouse's: the cursor put on the
    // point and the button's messages posted to the list, then handled (a context menu the
    // click opens is answered by the harness).
    void RightClick(POINT point);
    // Keys pressed on the list through the platform's input (SendInput) while it has the
    // keyboard focus: each key goes down in order and all come up in reverse, so the first
    // ones are modifiers held for the last.
    void PressKeysOnList(const std::vector<WORD>& keys);
    // Begins the edit of row's name as the user does; fails the test if none begins.
    void BeginRowEditBy(EditBegun how, int row);
    // Opens the archive at path through the Open button.
    void OpenThroughDialog(const std::string& path);
    // Writes an archive with these members (name, content) and returns its path.
    std::string MakeArchive(const std::string& fileName, const std::vector<std::pair<std::string, std::string>>& members);
    // Everything the harness answered since the last call; fails the test if anything
    // expected was not met.
    std::vector<SeenWindow> Seen();

    HWND dialog = nullptr;
    TempFolder folder;
};

// A file of 4 GiB in the folder, whose length does not fit a member; sparse, so it costs no disk.
std::string FileTooLargeForAMember(const TempFolder& folder);

using Members = std::vector<std::pair<std::string, std::string>>;  // name, content
// An archive's members; the open document's.
Members ArchiveMembers(const std::string& path);
Members TableMembers();

// The list's in-place name edit, as the user ends it.
HWND RowEditControl(HWND dialog);
void ConfirmRowEdit(HWND dialog, const std::string& text);
// Ends the edit leaving its text as it is.
void EndRowEditBy(HWND dialog, EditEnded how);
void CancelRowEdit(HWND dialog);

// Drops the files on the dialog as Explorer does, and handles what follows: a DROPFILES block of
// ANSI paths in global memory, posted as WM_DROPFILES; its receiver gives it back. Returns the
// block.
HGLOBAL DropFiles(HWND dialog, const std::vector<std::string>& paths);
