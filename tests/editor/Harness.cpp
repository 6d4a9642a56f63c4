#include "Harness.h"

#include <dlgs.h>

#include <deque>
#include <map>

namespace {
std::deque<Expected> expected;
std::map<std::string, std::function<void(HWND)>> standingAnswers;
std::function<void(bool)> workHook = [](bool) {};
std::vector<SeenWindow> seen;
UINT_PTR timer = 0;
bool answering = false;
HWND lastAnswered = nullptr;
DWORD answeredAt = 0;
constexpr DWORD stuckAfter = 3000;  // a window still open this long after its answer is stuck

std::string ClassOf(HWND window)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

const char mainCaption[] = "Tamsel";

const char menuCaption[] = "context menu";
// The class of the platform's popup menu windows.
const char menuClass[] = "#32768";

bool IsMenu(HWND window)
{
    return ClassOf(window) == menuClass;
}

BOOL CALLBACK CollectModal(HWND window, LPARAM list)
{
    // The main dialog is disabled while a modal window it owns is open; that window is enabled.
    // The main dialog itself counts only when a test waits for it.
    std::string windowClass = ClassOf(window);
    if ((windowClass != "#32770" && windowClass != menuClass) || !IsWindowVisible(window) ||
        !IsWindowEnabled(window))
        return TRUE;
    if (WindowTextOf(window) == mainCaption && (expected.empty() || expected.front().caption != mainCaption))
        return TRUE;
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// A message box keeps its text in a static control with id 0xFFFF.
std::string MessageText(HWND box)
{
    return ControlText(box, 0xFFFF);
}

bool IsMessageBox(HWND window)
{
    return GetDlgItem(window, 0xFFFF) != nullptr;
}

HMENU MenuOf(HWND menuWindow)
{
    return reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
}

std::string MenuItemsText(HWND menuWindow)
{
    HMENU menu = MenuOf(menuWindow);
    std::string text;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (i > 0)
            text += "|";
        UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            text += "-";
            continue;
        }
        char item[256] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), item, sizeof item, MF_BYPOSITION);
        text += item;
        if (state & (MF_GRAYED | MF_DISABLED))
            text += " (greyed)";
    }
    return text;
}

SeenWindow Record(HWND window)
{
    if (IsMenu(window))
        return SeenWindow{menuCaption, MenuItemsText(window)};
    return SeenWindow{WindowTextOf(window), IsMessageBox(window) ? MessageText(window) : DialogFileName(window)};
}

void PressKey(HWND window, WPARAM key)
{
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
}

void Dismiss(HWND window)
{
    if (IsMenu(window))
        PressKey(window, VK_ESCAPE);
    else
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
}

// The menu loop also runs with no menu shown: F10 on a window without a menu bar waits for
// keys that choose from its system menu. Ended when it lasts, or the test would wait for ever.
DWORD menuModeSince = 0;

void EndMenuModeWithoutAMenu()
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetCurrentThreadId(), &info) || !(info.flags & GUI_INMENUMODE)) {
        menuModeSince = 0;
        return;
    }
    if (menuModeSince == 0) {
        menuModeSince = GetTickCount();
    } else if (GetTickCount() - menuModeSince >= stuckAfter) {
        seen.push_back(SeenWindow{"stuck: menu mode", ""});
        EndMenu();
        menuModeSince = 0;
    }
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (answering)
        return;
    struct Working {
        Working() { workHook(true); }
        ~Working() { workHook(false); }
    } working;
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectModal, reinterpret_cast<LPARAM>(&windows));
    if (windows.empty()) {
        EndMenuModeWithoutAMenu();
        return;
    }
    menuModeSince = 0;
    for (HWND window : windows) {
        if (window == lastAnswered && GetTickCount() - answeredAt < stuckAfter)
            continue;  // its answer is still on its way
        answering = true;
        if (window == lastAnswered) {
            seen.push_back(SeenWindow{"stuck: " + Record(window).caption, ""});
            Dismiss(window);
            answeredAt = GetTickCount();
            answering = false;
            return;
        }
        lastAnswered = window;
        answeredAt = GetTickCount();
        SeenWindow record = Record(window);
        if (!expected.empty() && expected.front().caption == record.caption) {
            Expected next = std::move(expected.front());
            expected.pop_front();
            seen.push_back(record);
            next.answer(window);
        } else if (auto standing = standingAnswers.find(record.caption); standing != standingAnswers.end()) {
            seen.push_back(record);
            standing->second(window);
        } else {
            record.caption = "unexpected: " + record.caption;
            seen.push_back(record);
            Dismiss(window);
        }
        answering = false;
        return;
    }
}
}  // namespace

void ExpectWindow(const std::string& caption, std::function<void(HWND)> answer)
{
    expected.push_back(Expected{caption, std::move(answer)});
}

void SetHarnessWorkHook(std::function<void(bool)> hook)
{
    workHook = hook ? std::move(hook) : [](bool) {};
}

void AnswerEvery(const std::string& caption, std::function<void(HWND)> answer)
{
    standingAnswers[caption] = std::move(answer);
}

std::function<void(HWND)> PressButton(int button)
{
    return [button](HWND box) { PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(button), 0); };
}

std::function<void(HWND)> ChooseFile(const std::string& path)
{
    return [path](HWND dialog) { AnswerFileDialog(dialog, path); };
}

// The menu takes the keys from the thread's queue while it is open, whatever window they are
// posted to. Down skips only separators: it highlights a greyed item too.
std::function<void(HWND)> ChooseMenuItem(UINT command)
{
    return [command](HWND menuWindow) {
        if (command == 0) {
            PressKey(menuWindow, VK_ESCAPE);
            return;
        }
        HMENU menu = MenuOf(menuWindow);
        int downs = 0;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)
                continue;
            ++downs;
            if (GetMenuItemID(menu, i) != command)
                continue;
            for (int press = 0; press < downs; ++press)
                PressKey(menuWindow, VK_DOWN);
            PressKey(menuWindow, VK_RETURN);
            return;
        }
        PressKey(menuWindow, VK_ESCAPE);  // no such item: the test sees that nothing ran
    };
}

void ExpectMenu(UINT command)
{
    ExpectWindow(menuCaption, ChooseMenuItem(command));
}

void ExpectMessageBox(const std::string& caption, int button)
{
    ExpectWindow(caption, PressButton(button));
}

namespace {
void SetFileNameField(HWND dialog, const std::string& text)
{
    // The file name field is an edit (edt1) or, in newer layouts, a combo box (cmb13).
    if (!SetDlgItemTextA(dialog, edt1, text.c_str()))
        SetDlgItemTextA(dialog, cmb13, text.c_str());
}
}  // namespace

void ExpectFileDialog(const std::string& title, const std::string& path)
{
    ExpectWindow(title, ChooseFile(path));
}

void AnswerFileDialog(HWND fileDialog, const std::string& path)
{
    if (path.empty()) {
        PostMessageA(fileDialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SetFileNameField(fileDialog, path);
    PostMessageA(fileDialog, WM_COMMAND, IDOK, 0);
}

void ExpectFileDialogBrowsing(const std::string& title, const std::string& folder, const std::string& name)
{
    ExpectWindow(title, [folder, name](HWND dialog) {
        SetFileNameField(dialog, folder);
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);  // a folder's name opens the folder
        SetFileNameField(dialog, name);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
}

std::vector<SeenWindow> TakeSeenWindows()
{
    std::vector<SeenWindow> result;
    result.swap(seen);
    return result;
}

bool AllExpectedMet()
{
    bool met = expected.empty();
    expected.clear();
    return met;
}

void StartAnswering()
{
    expected.clear();
    standingAnswers.clear();
    SetHarnessWorkHook(nullptr);
    seen.clear();
    lastAnswered = nullptr;
    timer = SetTimer(nullptr, 0, 20, OnTimer);
}

void StopAnswering()
{
    KillTimer(nullptr, timer);
    timer = 0;
    standingAnswers.clear();
    SetHarnessWorkHook(nullptr);
}

void PumpMessages(DWORD milliseconds)
{
    DWORD until = GetTickCount() + milliseconds;
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                continue;  // the dialog posts it when destroyed; it must not end later loops
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (static_cast<LONG>(GetTickCount() - until) >= 0)
            return;
        Sleep(5);
    }
}

std::string ControlText(HWND dialog, int id)
{
    return WindowTextOf(GetDlgItem(dialog, id));
}

std::string WindowTextOf(HWND window)
{
    if (!window)
        return "";
    int length = GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), length + 1)));
    return text;
}

std::string DialogFileName(HWND fileDialog)
{
    HWND field = GetDlgItem(fileDialog, edt1);
    if (!field)
        field = GetDlgItem(fileDialog, cmb13);
    return WindowTextOf(field);
}
