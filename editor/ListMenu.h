#pragma once

#include "Editor.h"

// The list's context menu of member commands, for the dialog's WM_CONTEXTMENU from the list.
// It opens at the mouse, or at the selected row when the keyboard asked for it (Shift+F10, the
// menu key: where is -1, -1). Items that would do nothing are greyed. A chosen item reaches
// the dialog as the WM_COMMAND of its button, once the menu has closed. False, and no menu,
// for a click on the list's scroll bars or column headers: theirs is the default handling.
bool ShowListMenu(HWND dialog, LPARAM where);
