#pragma once

// GoogleTest's Notification for the Windows build. GoogleTest's own is made of std::mutex and
// std::condition_variable, which the standard library of MinGW's win32 thread model (GCC 12)
// lacks; GoogleTest takes this one instead (GTEST_HAS_NOTIFICATION_). Only its own thread
// support uses it: the tests run one thread.
#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {
class Notification {
public:
    Notification();
    ~Notification();
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    void Notify();
    void WaitForNotification();

private:
    void* event;
};
}  // namespace testing::internal
