#include "ExceptionState.h"

#include <csignal>
#include <cstdlib>
#include <cxxabi.h>

namespace {
void (*reportWhilePreparing)() noexcept = nullptr;
// Kept: __cxa_get_globals is declared const, and a call whose result goes unused may be dropped.
void* volatile exceptionState = nullptr;

// The runtime's abort raises SIGABRT in the same thread, from inside the failed preparation.
void EndForLackOfMemory(int)
{
    reportWhilePreparing();
    std::_Exit(1);
}
}  // namespace

void PrepareExceptionState(void (*reportNoMemory)() noexcept) noexcept
{
    reportWhilePreparing = reportNoMemory;
    auto previous = std::signal(SIGABRT, EndForLackOfMemory);
    exceptionState = abi::__cxa_get_globals();
    std::signal(SIGABRT, previous);
}
