// viv.exe as built, its main included unchanged, run with every allocation from the nth of its
// main on failing as when memory is exhausted (malloc, calloc and realloc, the C++ runtime's
// own allocations included): TAMSEL_FAIL_ALLOCATION=n. With TAMSEL_COUNT_ALLOCATIONS=path the
// number of allocations of main is written to path.

#include <cstdlib>

#include "FailingAllocator.h"

#define main VivMain
#include "Main.cpp"
#undef main

int main(int argc, char** argv)
{
    const char* nth = std::getenv("TAMSEL_FAIL_ALLOCATION");
    FailAtMalloc(true);
    FailAllocation(nth ? std::atoi(nth) : 0, true);
    int status = VivMain(argc, argv);
    int counted = AllocationsCounted();
    FailAllocation(0);
    if (const char* countPath = std::getenv("TAMSEL_COUNT_ALLOCATIONS")) {
        if (std::FILE* count = std::fopen(countPath, "w")) {
            std::fprintf(count, "%d\n", counted);
            std::fclose(count);
        }
    }
    return status;
}
