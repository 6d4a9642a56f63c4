#pragma once

#include <string>

#include "Editor.h"

// The commands behind the dialog's buttons and the list's context menu; each takes the dialog
// window and reports to the user itself.
// The preconditions of the commands on selected rows: false, and nothing happens, while no
// document is open; false after "No file selected." when no row is selected.
bool ReadyForSelectedRows(HWND dialog);

void NewDocument(HWND dialog);
void OpenDocument(HWND dialog, bool askForPath);
void SaveDocument(HWND dialog, bool askForPath);
void ImportMember(HWND dialog);
// What Import does with the path its file dialog gave; also for each file dropped on the dialog.
void ImportFile(HWND dialog, const std::string& path);
// Replace puts the bytes of a file the user chooses into the one selected member, read as
// Import reads its file; it keeps the member's name and place. Nothing happens unless a
// document is open and exactly one row is selected (ReadyToReplace).
bool ReadyToReplace();
void ReplaceMember(HWND dialog);
void ExportMembers(HWND dialog);
void RenameMember(HWND dialog);
// The beginning and the end of the list's in-place edit of a row's name, whether Rename or
// the user began it. BeginRename gives the edit the whole name; TRUE refuses the edit.
BOOL BeginRename(const NMLVDISPINFOA& edit);
BOOL CommitRename(HWND dialog, const NMLVDISPINFOA& edit);
void RemoveMembers(HWND dialog);
void MoveMemberUp(HWND dialog);
void MoveMemberDown(HWND dialog);
