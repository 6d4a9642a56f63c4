/*
 * Starts a program suspended, has one of its own threads load a module through LoadLibraryA on a
 * path copied into its memory, and only then lets it run. StartInjected builds the command line
 * with CommandLineOf and Quoted, makes the redirected handles inheritable and sets the requested
 * variables through ChildEnvironment just around StartProcess, because a child takes both at
 * creation. It then calls LoadModule, and if that fails it ends the child. The scratch memory for
 * the path is freed whatever the outcome.
 */
#include "Launch.h"

#include <psapi.h>

namespace {
// As CommandLineToArgvW and the C runtime read it: backslashes are doubled only before a quote.
std::string Quoted(const std::string& argument)
{
    // A plain, non-empty argument goes unquoted. An empty one becomes "" so that it still counts
    // as an argument.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count for something only before a quote. Before any other character they are
        // copied as they are. In a\"b the single backslash before the quote becomes 1*2+1 = 3,
        // giving "a\\\"b".
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string LastErrorText(const char* what)
{
    return std::string(what) + " failed, error " + std::to_string(::GetLastError());
}

// Our own variables set so for the child, which inherits them, then back as they were.
struct ChildEnvironment {
    // One entry per variable, in the order given, parallel to wasSet.
    std::vector<std::pair<std::string, std::string>> saved;  // "" value: was not set
    std::vector<bool> wasSet;

    explicit ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& variables)
    {
        for (const auto& [name, value] : variables) {
            char old[4096];
            DWORD length = ::GetEnvironmentVariableA(name.c_str(), old, sizeof old);
            // A length of 0, or a value too long for the 4096-byte buffer (the returned length is
            // then the size needed), is recorded as not set. On restore that variable is removed.
            wasSet.push_back(length > 0 && length < sizeof old);
            saved.emplace_back(name, wasSet.back() ? std::string(old, length) : std::string());
            ::SetEnvironmentVariableA(name.c_str(), value.c_str());
        }
    }
    // A null value removes the variable, undoing one that the constructor added.
    ~ChildEnvironment()
    {
        for (std::size_t i = 0; i < saved.size(); ++i)
            ::SetEnvironmentVariableA(saved[i].first.c_str(), wasSet[i] ? saved[i].second.c_str() : nullptr);
    }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;
};

bool HasModule(HANDLE process, const std::string& modulePath)
{
    // With no separator, npos + 1 wraps to 0 and the whole path is the name wanted. Only base
    // names are compared, and case is ignored.
    std::string wanted = modulePath.substr(modulePath.find_last_of("\\/") + 1);
    HMODULE modules[512];
    DWORD needed = 0;
    if (!::K32EnumProcessModules(process, modules, sizeof modules, &needed))
        return false;
    // needed may exceed the buffer, so at most the first 512 modules are looked at.
    for (DWORD i = 0; i < needed / sizeof modules[0] && i < 512; ++i) {
        char name[MAX_PATH];
        DWORD length = ::K32GetModuleBaseNameA(process, modules[i], name, sizeof name);
        if (length > 0 && ::_stricmp(name, wanted.c_str()) == 0)
            return true;
    }
    return false;
}

// The module loaded by a thread of the process's own; true when it is there.
bool LoadModule(HANDLE process, const std::string& module, std::string& problem)
{
    // Includes the terminating NUL, so LoadLibraryA reads a terminated string in the child.
    const SIZE_T size = module.size() + 1;
    void* remote = ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote) {
        problem = LastErrorText("VirtualAllocEx");
        return false;
    }
    bool loaded = false;
    // This is the address in our own process, used as the start of the child's thread.
    auto* loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
    if (!::WriteProcessMemory(process, remote, module.c_str(), size, nullptr)) {
        problem = LastErrorText("WriteProcessMemory");
    } else if (HANDLE thread = ::CreateRemoteThread(process, nullptr, 0, loadLibrary, remote, 0, nullptr)) {
        // The thread's exit code is the low half of the module's handle: not 0 means loaded;
        // 0 may be a handle at a multiple of 4 GiB.
        DWORD code = 0;
        // On a timeout, loaded stays false and the caller ends the child.
        if (::WaitForSingleObject(thread, 30000) != WAIT_OBJECT_0)
            problem = "the module did not load within 30 s";
        else if (!(loaded = (::GetExitCodeThread(thread, &code) && code != 0) || HasModule(process, module)))
            problem = "the module did not load: " + module;
        ::CloseHandle(thread);
    } else {
        problem = LastErrorText("CreateRemoteThread");
    }
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    // The thread's memory is freed before returning, whatever the outcome, so the path buffer
    // never outlives this call.
    return loaded;
}
}  // namespace

bool StartProcess(const char* program, std::string& commandLine, bool inheritHandles, DWORD flags, const char* folder,
                  STARTUPINFOA& startup, PROCESS_INFORMATION& started, std::string& problem)
{
    // Up to three attempts with two half-second pauses. problem keeps the error of the last
    // attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            ::Sleep(500);
        // A writable buffer, because CreateProcessA may change the command line in place. A null
        // environment makes the child copy ours, which ChildEnvironment has just set.
        if (::CreateProcessA(program, commandLine.data(), nullptr, nullptr, inheritHandles, flags, nullptr, folder,
                             &startup, &started))
            return true;
        problem = LastErrorText("CreateProcessA");
    }
    return false;
}

std::string CommandLineOf(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string line = Quoted(program);
    for (const std::string& argument : arguments)
        line += " " + Quoted(argument);
    return line;
}

// The caller owns the returned handle and must close it.
HANDLE StartInjected(const Launch& launch, std::string& problem)
{
    std::string commandLine = CommandLineOf(launch.program, launch.arguments);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // Only the two handles are made inheritable, and only while the child is made: children
    // started side by side do not hold each other's files.
    const bool redirected = launch.out && launch.err;
    // Both handles must be given. With only one, the child keeps our standard handles.
    if (redirected) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        // No standard input is passed to the child.
        startup.hStdInput = nullptr;
        startup.hStdOutput = launch.out;
        startup.hStdError = launch.err;
        ::SetHandleInformation(launch.out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        ::SetHandleInformation(launch.err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION started = {};
    bool made;
    {
        // The block ends right after creation, so our own variables are restored before the module
        // loads.
        ChildEnvironment environment(launch.environment);
        made = StartProcess(launch.program.c_str(), commandLine, redirected, CREATE_SUSPENDED,
                            launch.folder.empty() ? nullptr : launch.folder.c_str(), startup, started, problem);
    }
    // Inheritance is taken back whether or not the child was made.
    if (redirected) {
        ::SetHandleInformation(launch.out, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(launch.err, HANDLE_FLAG_INHERIT, 0);
    }
    if (!made)
        return nullptr;
    // A child without the module is terminated with exit code 126 and waited for, so it is gone
    // before nullptr is returned.
    if (!LoadModule(started.hProcess, launch.module, problem)) {
        ::TerminateProcess(started.hProcess, 126);
        ::WaitForSingleObject(started.hProcess, INFINITE);
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
        return nullptr;
    }
    ::ResumeThread(started.hThread);
    ::CloseHandle(started.hThread);
    return started.hProcess;
}
