/*
 * Runs viv.exe with fault_injection.dll loaded through StartInjected. Its output goes to slot
 * files, and the fault settings are passed in the environment. WaitForOne waits in one-second
 * steps and terminates any run over its time, and Collect reads the exit code, stderr and trace,
 * then closes the process handle. Snapshots record only the attributes in comparedAttributes and
 * file content, with no owner or ACL. LinkTree makes real copies that keep those attributes.
 */
#include "FaultRun.h"
#include "FaultRunDetail.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "Launch.h"
#include "TemporaryName.h"

namespace {
// This limit is checked only after each one-second wait, so a run may go up to about a second
// over.
constexpr ULONGLONG millisecondsAllowed = 20000;

std::string ReadFile(const std::string& path)
{
    std::string bytes;
    // The wide sharing lets a file be read even while another handle has it open for writing or
    // deletion.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

// Windows' own separators, for what goes to another program.
std::string Native(const std::string& path)
{
    return std::filesystem::path(path).make_preferred().string();
}

std::string BesideUs(const char* name)
{
    char path[MAX_PATH * 2];
    DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string self(path, length);
    // For example, C:\t\test.exe and "viv.exe" give C:\t\viv.exe. With no separator the result is
    // name alone, since npos + 1 is 0.
    return self.substr(0, self.find_last_of("\\/") + 1) + name;
}

HANDLE OutputFile(const std::string& path)
{
    // CREATE_ALWAYS empties a file left by an earlier run. StartRun closes the handle once the
    // start has been tried.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot make " + path);
    return file;
}

// What the run left; one whose time is up is ended first.
RunOutcome Collect(HANDLE process, const std::string& slot, bool timedOut)
{
    RunOutcome outcome;
    // A timed-out run is terminated, then waited for up to 10 s. It is reported with exited false,
    // so Ending prints the kill rather than its code. The handle is closed here, so the
    // RunningProcess id is dead afterwards.
    if (timedOut) {
        ::TerminateProcess(process, 0xDEAD);
        ::WaitForSingleObject(process, 10000);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    outcome.exited = !timedOut;
    outcome.status = static_cast<int>(code);
    outcome.err = ReadFile(slot + "/err");
    ReadTrace(ReadFile(slot + "/trace"), outcome);
    return outcome;
}

// Only these attributes are compared between snapshots and carried over by MakeLike. The directory
// and reparse-point bits are read separately, as the type.
constexpr DWORD comparedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// All three bits must be set for the mark.
constexpr DWORD writersMark = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
}  // namespace

std::string Ending(const RunOutcome& outcome)
{
    if (!outcome.exited)
        return "killed after 20 s";
    char code[16];
    // Codes above 255 print in hex, so 256 gives "0x100", while 1 gives "exit status 1".
    std::snprintf(code, sizeof code, static_cast<unsigned>(outcome.status) > 255 ? "0x%x" : "%u",
                  static_cast<unsigned>(outcome.status));
    return std::string("exit status ") + code;
}

// viv.exe, with the module loaded and configured.
RunningProcess StartRun(const RunRequest& request, const std::string& slot)
{
    Launch launch;
    launch.program = BesideUs("viv.exe");
    launch.arguments = request.arguments;
    launch.module = BesideUs("fault_injection.dll");
    launch.folder = Native(slot + "/work");
    // TAMSEL_FAULT is set even when request.faults is empty. request.namedTemporaryFiles is not
    // read here.
    launch.environment = {{"TAMSEL_FAULT_TRACE", Native(slot + "/trace")}, {"TAMSEL_FAULT", Describe(request.faults)}};
    launch.out = OutputFile(slot + "/out");
    launch.err = OutputFile(slot + "/err");
    std::string problem;
    HANDLE process = StartInjected(launch, problem);
    ::CloseHandle(launch.out);
    ::CloseHandle(launch.err);
    if (!process)
        throw std::runtime_error("viv.exe not started: " + problem);
    return RunningProcess{reinterpret_cast<std::intptr_t>(process), slot, ::GetTickCount64()};
}

std::pair<std::size_t, RunOutcome> WaitForOne(const std::vector<RunningProcess>& running)
{
    std::vector<HANDLE> handles;
    for (const RunningProcess& run : running)
        handles.push_back(reinterpret_cast<HANDLE>(run.id));
    for (;;) {
        // waits for any one of the handles for up to 1000 ms. WAIT_TIMEOUT and WAIT_FAILED both
        // fall outside the range below, so they lead to the time check. At most 64 handles can be
        // waited on.
        DWORD waited = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 1000);
        if (waited < WAIT_OBJECT_0 + handles.size()) {
            std::size_t i = waited - WAIT_OBJECT_0;
            return {i, Collect(handles[i], running[i].slot, false)};
        }
        // The first run in order that is over its time is terminated and returned.
        for (std::size_t i = 0; i < running.size(); ++i)
            if (::GetTickCount64() - running[i].started > millisecondsAllowed)
                return {i, Collect(handles[i], running[i].slot, true)};
    }
}

std::string Describe(const Item& item)
{
    if (item.type == 0)
        return "absent";
    char attributes[16];
    std::snprintf(attributes, sizeof attributes, "0x%x", item.mode);
    return DescribeKind(item) + ", attributes " + attributes;
}

bool CarriesWritersMark(const std::string& path, const Item& item)
{
    return item.type == 'f' && (item.mode & writersMark) == writersMark &&
           IsTemporaryName(std::filesystem::path(path).filename().string());
}

Snapshot Take(const std::string& root)
{
    Snapshot snapshot;
    std::error_code missing;
    if (!std::filesystem::exists(root, missing))
        return snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        // For a reparse point, GetFileAttributesA reports the link itself. Its content is not
        // read.
        DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        Item item;
        item.mode = attributes & comparedAttributes;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            item.type = 'l';
        else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            item.type = 'd';
        else if (attributes & FILE_ATTRIBUTE_DEVICE)
            item.type = 'o';
        else {
            item.type = 'f';
            item.content = ReadFile(path);
        }
        snapshot[entry.path().lexically_relative(root).generic_string()] = item;
    }
    return snapshot;
}

void RemoveTree(const std::string& path)
{
    std::error_code ignored;
    // Attributes are reset first, so read-only entries, such as files with the writer's mark, do
    // not stop remove_all.
    if (std::filesystem::exists(path, ignored))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ignored))
            ::SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(path, ignored);
}

namespace {
void MakeLike(const std::string& source, const std::string& target)
{
    DWORD attributes = ::GetFileAttributesA(source.c_str());
    bool made = attributes != INVALID_FILE_ATTRIBUTES;
    // Files are copied, and CopyFileA with TRUE fails if the target exists. A source with readonly
    // and archive set gives a target with exactly those two. When none of the compared bits is
    // set, FILE_ATTRIBUTE_NORMAL is written instead, since 0 is not a valid value for
    // SetFileAttributesA.
    if (made && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        made = ::CreateDirectoryA(target.c_str(), nullptr) != 0;
    else if (made)
        made = ::CopyFileA(source.c_str(), target.c_str(), TRUE) != 0;
    const DWORD kept = made ? attributes & comparedAttributes : 0;
    if (!made || !::SetFileAttributesA(target.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL))
        throw std::runtime_error("cannot make " + target);
}
}  // namespace

void LinkTree(const std::string& from, const std::string& to)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(from))
        MakeLike(entry.path().string(), to + "\\" + entry.path().lexically_relative(from).string());
}

void RestoreItem(const std::string& from, const std::string& to, const std::string& relative)
{
    const std::string source = (std::filesystem::path(from) / relative).string();
    const std::string target = (std::filesystem::path(to) / relative).string();
    // Uses the same rule as POSIX: an existing folder over a source folder stays, anything else is
    // removed and made again.
    DWORD there = ::GetFileAttributesA(target.c_str());
    if (there != INVALID_FILE_ATTRIBUTES) {
        DWORD wanted = ::GetFileAttributesA(source.c_str());
        if ((there & FILE_ATTRIBUTE_DIRECTORY) && wanted != INVALID_FILE_ATTRIBUTES && (wanted & FILE_ATTRIBUTE_DIRECTORY))
            return;
        RemoveTree(target);
    }
    MakeLike(source, target);
}
