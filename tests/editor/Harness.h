#pragma once

// Drives the real main dialog on the real platform: buttons are pressed with WM_COMMAND, and
// the modal file dialogs, message boxes and context menus a command opens are found among the
// thread's windows by a thread timer (it keeps firing inside their modal loops) and answered
// there.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

// What the harness saw of one modal window it answered.
struct SeenWindow {
    std::string caption;
    std::string text;  // a message box's text, or a file dialog's file name as it opened
    bool operator==(const SeenWindow&) const = default;
};

// One modal window that the next command is expected to open, and how to answer it.
struct Expected {
    std::string caption;
    std::function<void(HWND)> answer;
};

void ExpectWindow(const std::string& caption, std::function<void(HWND)> answer);
// A context menu, seen with the caption "context menu" and, as its text, its items in order
// joined by "|": each item's text, "-" for a separator, " (greyed)" after an item that cannot
// be chosen. The item of this command id is chosen as the user does with the keyboard: Down
// until it is highlighted, then Enter; 0 closes the menu with Esc.
void ExpectMenu(UINT command);
std::function<void(HWND)> ChooseMenuItem(UINT command);

// Every window with this caption that is not expected next is answered so, until
// StopAnswering: for loops in which a command may stop before some of its windows.
void AnswerEvery(const std::string& caption, std::function<void(HWND)> answer);
// A message box with this caption, answered with the given button.
void ExpectMessageBox(const std::string& caption, int button = IDOK);
// A file dialog with this title; an empty path cancels it.
void ExpectFileDialog(const std::string& title, const std::string& path);
// Types the path into an open file dialog and presses its OK button; an empty path cancels it.
void AnswerFileDialog(HWND fileDialog, const std::string& path);
// A file dialog with this title, answered as a user browses: into folder, then name there.
void ExpectFileDialogBrowsing(const std::string& title, const std::string& folder, const std::string& name);
// The answers of ExpectMessageBox and ExpectFileDialog.
std::function<void(HWND)> PressButton(int button);
std::function<void(HWND)> ChooseFile(const std::string& path);

// Everything the harness met since the last call, in order; unexpected windows are closed
// and listed with the caption prefixed by "unexpected: ".
std::vector<SeenWindow> TakeSeenWindows();
// True when every expected window was met.
bool AllExpectedMet();

// Called with true when the harness begins its own work inside a command (answering a window)
// and with false when it ends: a test that makes allocations fail keeps that work out.
void SetHarnessWorkHook(std::function<void(bool)> hook);

void StartAnswering();
void StopAnswering();

// Handles every message that is waiting, and those that arrive within the given time.
void PumpMessages(DWORD milliseconds = 0);

// Reading the dialog.
std::string ControlText(HWND dialog, int id);
std::string DialogFileName(HWND fileDialog);
std::string WindowTextOf(HWND window);
