#pragma once

#include <string>

#include "Editor.h"

// The commands behind the dialog's buttons; each takes the dialog window and reports to the
// user itself.
// The preconditions of the commands on selected rows: false, and nothing happens, while no
// document is open; false after "No file selected." when no row is selected.
bool ReadyForSelectedRows(HWND dialog);

void NewDocument(HWND dialog);
void OpenDocument(HWND dialog, bool askForPath);
void SaveDocument(HWND dialog, bool askForPath);
void ImportMember(HWND dialog);
// What Import does with the path its file dialog gave; also for each file dropped on the dialog.
void ImportFile(HWND dialog, const std::string& path);
void ExportMembers(HWND dialog);
void RenameMember(HWND dialog);
// The beginning and the end of the list's in-place edit of a row's name, whether Rename or
// the user began it. BeginRename gives the edit the whole name; TRUE refuses the edit.
BOOL BeginRename(const NMLVDISPINFOA& edit);
BOOL CommitRename(HWND dialog, const NMLVDISPINFOA& edit);
void RemoveMembers(HWND dialog);
void MoveMemberUp(HWND dialog);
void MoveMemberDown(HWND dialog);
