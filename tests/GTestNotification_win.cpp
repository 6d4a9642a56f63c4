/*
 * Backs Notification with one Win32 event, made unsignalled, that Notify sets and each wait blocks
 * on.
 */
#include "GTestNotification_win.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace testing::internal {
// Manual reset: once set, the event stays set for every later wait.
Notification::Notification() : event(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

Notification::~Notification()
{
    ::CloseHandle(event);
}

void Notification::Notify()
{
    ::SetEvent(event);
}

void Notification::WaitForNotification()
{
    ::WaitForSingleObject(event, INFINITE);
}
}  // namespace testing::internal
