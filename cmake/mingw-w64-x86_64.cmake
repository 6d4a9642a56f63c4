# Cross-compiling for 64-bit Windows with the win32-threads MinGW-w64 toolchain. Not the posix
# one: its runtime (winpthreads) allocates on the first use of each lock and of each guarded
# static, without checking, and the C++ runtime's exception pool takes such a lock, so that
# running out of memory crashed the programs instead of raising std::bad_alloc. Neither program
# runs a thread of its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test programs run through wine; TAMSEL_WINE is the wrapper that ./test provides.
set(TAMSEL_WINE "${CMAKE_CURRENT_LIST_DIR}/wine-run" CACHE FILEPATH "Runs a Windows program under wine")
set(CMAKE_CROSSCOMPILING_EMULATOR ${TAMSEL_WINE})
