#include "ListMenu.h"

#include <windowsx.h>

#include "Commands.h"
#include "Document.h"
#include "FileList.h"

namespace {
constexpr UINT commandsOnSelectedRows[] = {IDC_EXPORT, IDC_RENAME, IDC_REMOVE, IDC_MOVE_UP, IDC_MOVE_DOWN};

// Below the selected row's name: the focused row when it is selected, else the first selected
// one; the list's top left corner when no row is selected.
POINT KeyboardMenuPoint()
{
    POINT point = {0, 0};
    int row = static_cast<int>(
        SendMessageA(fileListHandle, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
    if (row < 0 || static_cast<std::size_t>(row) >= documentState.table.size())
        row = NextSelectedRow(-1);
    if (row != -1) {
        ScrollRowIntoView(row);
        RECT label = {};
        label.left = LVIR_LABEL;
        if (SendMessageA(fileListHandle, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label)))
            point = POINT{label.left, label.bottom};
    }
    ClientToScreen(fileListHandle, &point);
    return point;
}

// In the list's client area and not on its column headers.
bool AmongTheRows(POINT screenPoint)
{
    POINT point = screenPoint;
    ScreenToClient(fileListHandle, &point);
    RECT client = {};
    GetClientRect(fileListHandle, &client);
    return PtInRect(&client, point) &&
           ChildWindowFromPointEx(fileListHandle, point, CWP_SKIPINVISIBLE) == fileListHandle;
}

void EnableItem(HMENU menu, UINT command, bool enabled)
{
    EnableMenuItem(menu, command, static_cast<UINT>(MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED)));
}
}  // namespace

bool ShowListMenu(HWND dialog, LPARAM where)
{
    // Screen coordinates, negative left of or above the primary monitor.
    POINT point = {GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    if (point.x == -1 && point.y == -1)
        point = KeyboardMenuPoint();
    else if (!AmongTheRows(point))
        return false;
    // A menu loaded from a resource is a menu bar; the items are in its one popup.
    HMENU bar = LoadMenuA(instanceHandle, MAKEINTRESOURCEA(IDM_FILE_LIST_MENU));
    if (!bar)
        return true;
    HMENU menu = GetSubMenu(bar, 0);
    bool rowsSelected = documentState.documentOpen && CountSelectedRows() > 0;
    for (UINT command : commandsOnSelectedRows)
        EnableItem(menu, command, rowsSelected);
    EnableItem(menu, IDC_REPLACE, ReadyToReplace());
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, dialog, nullptr);
    DestroyMenu(bar);
    return true;
}
