// POSIX: the preload library against what viv imports.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {
// The names of the dynamic symbols of a binary, as nm lists them, without their versions.
std::set<std::string> DynamicSymbols(const std::string& binary, const char* which)
{
    std::set<std::string> names;
    std::string command = std::string("nm -D --format=posix ") + which + " '" + binary + "'";
    std::FILE* listing = ::popen(command.c_str(), "r");
    if (!listing)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, listing)) {
        std::string name(line, std::strcspn(line, " @\n"));
        if (!name.empty())
            names.insert(name);
    }
    ::pclose(listing);
    return names;
}

// The sweep proves something only for the calls the library can fail: every function of the C
// library that viv imports is either one the library interposes or one that touches neither
// files, folders nor memory. A new call must be added to one or the other.
TEST(FaultInjection, InterposesEveryFileAndMemoryCallVivMakes)
{
    const std::set<std::string> harmless = {
        "__cxa_atexit", "__cxa_finalize", "__errno_location", "__gmon_start__", "_ITM_deregisterTMCloneTable",
        "_ITM_registerTMCloneTable", "__stack_chk_fail", "dirfd", "free", "geteuid", "getpid", "getuid", "getegid",
        "isatty", "fileno", "newlocale", "freelocale", "uselocale", "mbrtowc",
        // Sets the process's mask of new files' modes; it cannot fail.
        "umask",
        // The console, not files: stdout and stderr.
        "fwrite", "fflush", "ferror", "fputc", "fputs",
    };
    const std::set<std::string> interposed = DynamicSymbols(FAULT_LIBRARY, "--defined-only");
    const std::set<std::string> imported = DynamicSymbols(VIV_PROGRAM, "--undefined-only");
    ASSERT_TRUE(interposed.contains("openat") && imported.contains("fstatat")) << "nm gave no symbols";
    for (const std::string& name : imported) {
        // The C++ runtime, and the C library's functions of bytes and strings.
        bool runtime = name.starts_with("_Z") || name.starts_with("_Unwind") || name.starts_with("__cxa_") ||
                       name.starts_with("__gxx") || name.starts_with("mem") || name.starts_with("str");
        EXPECT_TRUE(runtime || harmless.contains(name) || interposed.contains(name))
            << name << ": a C library function viv imports that the fault library cannot fail";
    }
}
}  // namespace
