#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

#ifdef _WIN32
#include "ImportTable_win.h"
#endif

namespace {
std::atomic<int> allocationsUntilFailure{0};
std::atomic<bool> failAfter{false};
std::atomic<bool> struck{false};
std::atomic<bool> otherError{false};
std::atomic<int> pauses{0};
std::atomic<std::int64_t> live{0};
std::atomic<int> counted{0};
std::atomic<bool> atMalloc{false};

// For FailAllocation(3) the countdown goes 3→2 and 2→1, and both of those calls pass; it then goes
// 1→0, so the third fails. A countdown of 0 or less still counts each allocation but never fails
// one.
bool ThisAllocationFails()
{
    if (pauses.load() > 0)
        return false;
    ++counted;
    if (allocationsUntilFailure.load() <= 0)
        return false;
    if (--allocationsUntilFailure > 0)
        return false;
    if (failAfter.load())
        allocationsUntilFailure = 1;
    struck = true;
    return true;
}

#ifdef _WIN32
decltype(&std::malloc) nextMalloc;
decltype(&std::calloc) nextCalloc;
decltype(&std::realloc) nextRealloc;

void* __cdecl FailingMalloc(std::size_t size)
{
    return atMalloc.load() && ThisAllocationFails() ? nullptr : nextMalloc(size);
}

void* __cdecl FailingCalloc(std::size_t count, std::size_t size)
{
    return atMalloc.load() && ThisAllocationFails() ? nullptr : nextCalloc(count, size);
}

void* __cdecl FailingRealloc(void* memory, std::size_t size)
{
    return atMalloc.load() && ThisAllocationFails() ? nullptr : nextRealloc(memory, size);
}
#endif
}  // namespace

void FailAllocation(int nth, bool andAfter)
{
    failAfter = andAfter;
    struck = false;
    counted = 0;
    allocationsUntilFailure = nth;
}

int AllocationsCounted()
{
    return counted.load();
}

#ifdef _WIN32
void FailAtMalloc(bool on)
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        ReplaceImport("malloc", &FailingMalloc, nextMalloc);
        ReplaceImport("calloc", &FailingCalloc, nextCalloc);
        ReplaceImport("realloc", &FailingRealloc, nextRealloc);
    }
    atMalloc = on;
}
#endif

void FailAllocationWithOtherError(bool other)
{
    otherError = other;
}

bool AllocationFailed()
{
    return struck.load();
}

std::int64_t LiveAllocations()
{
    return live.load();
}

void PauseAllocationFailure(bool paused)
{
    pauses += paused ? 1 : -1;
}

// The standard library's nothrow forms call these; the array and sized forms are replaced too.
void* operator new(std::size_t size)
{
    if (!atMalloc.load() && ThisAllocationFails()) {
        if (otherError.load())
            throw std::runtime_error("injected");
        throw std::bad_alloc();
    }
    // A size of 0 asks for one byte. A zero-byte request then gets a real pointer, not a null from
    // malloc that would be thrown as bad_alloc.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory)
        throw std::bad_alloc();
    ++live;
    return memory;
}

void operator delete(void* memory) noexcept
{
    if (!memory)
        return;
    --live;
    std::free(memory);
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete[](void* memory) noexcept
{
    operator delete(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    operator delete(memory);
}
