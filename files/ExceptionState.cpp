#include "ExceptionState.h"

#include <csignal>
#include <cstdlib>
#include <cxxabi.h>

namespace {
// Kept: __cxa_get_globals is declared const, and a call whose result goes unused may be dropped.
void* volatile exceptionState = nullptr;

#ifdef _WIN32
void (*reportWhilePreparing)() noexcept = nullptr;

// The runtime's abort raises SIGABRT in the same thread, from inside the failed preparation.
void EndForLackOfMemory(int)
{
    reportWhilePreparing();
    std::_Exit(1);
}
#endif
}  // namespace

void PrepareExceptionState(void (*reportNoMemory)() noexcept) noexcept
{
#ifdef _WIN32
    reportWhilePreparing = reportNoMemory;
    auto previous = std::signal(SIGABRT, EndForLackOfMemory);
    exceptionState = abi::__cxa_get_globals();
    std::signal(SIGABRT, previous);
#else
    // Native thread-local storage is made with the thread: nothing is allocated here.
    (void)reportNoMemory;
    exceptionState = abi::__cxa_get_globals();
#endif
}
