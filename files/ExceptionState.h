#pragma once

// The C++ runtime keeps, per thread, the state of the exceptions in flight. With MinGW's GCC it
// lives in emulated thread-local storage, allocated at its first use in a thread, and the
// runtime aborts where that allocation fails: the first throw of a thread could not even be a
// std::bad_alloc. Each program makes it at the start of its one thread, while memory is at
// hand, so that a later bad_alloc is an ordinary exception. Should even that fail (Windows),
// reportNoMemory runs in place of the abort, and the program ends with status 1.
void PrepareExceptionState(void (*reportNoMemory)() noexcept) noexcept;
