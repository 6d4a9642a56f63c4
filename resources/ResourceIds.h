#pragma once

// Resource, control and command ids, shared by the resource script and the editor. The list's
// context menu sends the buttons' ids, so its items run through the buttons' dispatch.
#define IDD_MAIN_DIALOG 101
#define IDI_TAMSEL 102
#define IDM_FILE_LIST_MENU 103

#define IDC_STATUS_FIELD 1000
#define IDC_FILE_LIST 1001
#define IDC_NEW 1002
#define IDC_OPEN 1003
#define IDC_SAVE 1004
#define IDC_SAVE_AS 1005
#define IDC_IMPORT 1006
#define IDC_EXPORT 1007
#define IDC_RENAME 1008
#define IDC_REMOVE 1009
#define IDC_EXIT 1010
#define IDC_MOVE_UP 1011
#define IDC_MOVE_DOWN 1012
// A command of the list's context menu alone; it has no button.
#define IDC_REPLACE 1013
