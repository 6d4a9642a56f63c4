/*
 * Helpers that run the tool for the CLI tests and read what it left. The tool runs either
 * in-process through RunViv, with its console streams sent to files, or as the real program
 * started by the shell (by CreateProcess on Windows) in a given folder, with its output captured
 * in files and read back. Archive and Loaded make and read archive bytes through SaveArchive and
 * LoadArchive, so tests compare members as plain "name=data" strings. Every capture file is
 * removed once read, so folders that tests compare whole hold only what the program made.
 */
#include "VivRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "FileSystem.h"
#include "VivArchive.h"

#ifdef _WIN32
#include "Launch.h"
#else
#include <sys/wait.h>
#endif

namespace {
std::string Drain(std::FILE* stream)
{
    std::string text;
    // RunViv wrote through the stream and left its position at the end; without the rewind fread
    // would read nothing. The stream is closed here, so the caller must not use it afterwards.
    std::rewind(stream);
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, stream))
        text.append(buffer, got);
    std::fclose(stream);
    return text;
}

// Not std::tmpfile: Windows' C library makes those in the drive's root under names that
// test programs running side by side share.
std::FILE* OutputFile(const TempFolder& folder, const char* name)
{
    // "w+b" truncates and allows reading back through the same stream, and binary mode keeps line
    // ends as written.
    return std::fopen(folder.File(name).c_str(), "w+b");
}
}  // namespace

VivResult Viv(const std::vector<std::string>& arguments)
{
    // Both streams are drained and closed before the folder is destroyed at return.
    TempFolder folder;
    Console console;
    console.out = OutputFile(folder, "out");
    console.err = OutputFile(folder, "err");
    if (!console.out || !console.err)
        throw std::runtime_error("no temporary file for the tool's output");
    VivResult result;
    result.status = RunViv(arguments, console);
    result.out = Drain(console.out);
    result.err = Drain(console.err);
    return result;
}

Bytes Archive(const std::vector<std::pair<std::string, std::string>>& members)
{
    // The real SaveArchive writes the bytes, so tests get exactly the format the tool reads;
    // members keep the given order, duplicates included.
    EntryTable table;
    for (const auto& [name, data] : members)
        table.push_back(Entry(name, data));
    TempFolder folder;
    std::string path = folder.File("made.viv");
    SaveArchive(path, table);
    return ReadBytes(path);
}

std::vector<std::string> Loaded(const std::string& path)
{
    EntryTable table;
    LoadArchive(path, table);
    std::vector<std::string> members;
    for (const ArchiveEntry& entry : table)
        members.push_back(entry.name + "=" + std::string(entry.data.begin(), entry.data.end()));
    return members;
}

std::string ReadText(const std::string& path)
{
    Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

#ifndef _WIN32
struct stat StatOf(const std::string& path)
{
    struct stat info {};
    // lstat describes a link itself, not its target; a failure marks the test failed but still
    // returns the zeroed info.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}
#endif

std::vector<std::string> Tree(const std::filesystem::path& folder)
{
    std::vector<std::string> items;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        // generic_string uses '/' on Windows too, so expected lists are the same on every
        // platform.
        std::string relative = item.path().lexically_relative(folder).generic_string();
        // The link test comes first because is_directory follows links, so a link to a folder
        // would otherwise be listed as a folder.
        if (item.is_symlink())
            items.push_back(relative + "@");
        else if (item.is_directory())
            items.push_back(relative + "/");
        else
            items.push_back(relative + "=" + ReadText(item.path().string()));
    }
    std::sort(items.begin(), items.end());
    return items;
}

std::string Quoted(const std::string& text)
{
#ifdef _WIN32
    return "\"" + text + "\"";
#else
    // Single quotes keep backslashes and '$' literal: Quoted("esc\\x1b") gives 'esc\x1b', which
    // the shell passes on as typed.
    return "'" + text + "'";
#endif
}

std::string ProgramPath()
{
#ifdef _WIN32
    // Beside the test program, seen as Windows sees it (under wine too).
    char path[MAX_PATH];
    // A null module gives the running test program's own path, whose folder holds viv.exe.
    DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return FolderPart(std::string(path, length)) + "viv.exe";
#else
    return VIV_PROGRAM;
#endif
}

VivResult RunProgram(const TempFolder& folder, const std::string& arguments)
{
    return RunProgram(folder, arguments, ProgramPath());
}

#ifndef _WIN32
namespace {
// The shell's command for one run, killed after seconds whatever it waits for (status 137).
std::string ShellRun(const std::string& program, const std::string& arguments, const std::string& out,
                     const std::string& err, int seconds)
{
    // The arguments go in unquoted, so the caller's quoting reaches the shell. timeout sends
    // SIGKILL, and the status 137 is 128 plus signal 9. With 10 seconds: timeout -s KILL 10 'prog'
    // add a.viv f >'out' 2>'err'.
    return "timeout -s KILL " + std::to_string(seconds) + " " + Quoted(program) + " " + arguments + " >" + Quoted(out) +
           " 2>" + Quoted(err);
}
}  // namespace
#else
namespace {
// An output file the started program inherits.
HANDLE InheritedOutput(const std::string& path)
{
    // The handle is marked inheritable so the started program gets it; the share flags let the
    // test read and remove the file while the handle is open.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot make " + path + ": error " + std::to_string(::GetLastError()));
    return file;
}

// Starts the command line as a prompt would, in folder, its output and messages into the files.
PROCESS_INFORMATION StartCommandLine(const TempFolder& folder, std::string commandLine, const std::string& out,
                                     const std::string& err)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = InheritedOutput(out);
    startup.hStdError = InheritedOutput(err);
    PROCESS_INFORMATION started{};
    const std::string directory = folder.path.string();
    std::string problem;
    // The parent's copies of the output handles are closed right after the start, since the child
    // holds its own inherited ones.
    const bool made = StartProcess(nullptr, commandLine, true, 0, directory.c_str(), startup, started, problem);
    ::CloseHandle(startup.hStdOutput);
    ::CloseHandle(startup.hStdError);
    if (!made)
        throw std::runtime_error("cannot start " + commandLine + ": " + problem);
    ::CloseHandle(started.hThread);
    return started;
}

// Its exit code; a run that lasts a minute is ended with exit code 137, as on POSIX.
int WaitForExit(PROCESS_INFORMATION& started)
{
    // 137 doubles as the code given to TerminateProcess; the second wait makes sure the killed
    // program has let go of its files before they are read.
    DWORD status = 137;
    if (::WaitForSingleObject(started.hProcess, 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(started.hProcess, status);
        ::WaitForSingleObject(started.hProcess, INFINITE);
    } else if (!::GetExitCodeProcess(started.hProcess, &status)) {
        status = static_cast<DWORD>(-1);
    }
    ::CloseHandle(started.hProcess);
    return static_cast<int>(status);
}

// Beside the test's folder, which the tests compare whole; a new name for every run, so that
// no run meets a file of the one before that the system has not finished removing.
std::string OutputPath(const char* kind)
{
    // One folder and one counter serve the whole test program, giving stdout1.txt, stdout2.txt and
    // so on.
    static const TempFolder outputs;
    static unsigned files = 0;
    return outputs.File(kind + std::to_string(++files) + ".txt");
}
}  // namespace
#endif

VivResult RunProgram(const TempFolder& folder, const std::string& arguments, const std::string& program)
{
#ifdef _WIN32
    std::string out = OutputPath("stdout");
    std::string err = OutputPath("stderr");
    PROCESS_INFORMATION started = StartCommandLine(folder, Quoted(program) + " " + arguments, out, err);
    int status = WaitForExit(started);
#else
    std::string out = folder.File("stdout.txt");
    std::string err = folder.File("stderr.txt");
    // Never longer than this, whatever the program waits for: a run that is killed exits
    // with 137.
    std::string command = "cd " + Quoted(folder.path.string()) + " && " + ShellRun(program, arguments, out, err, 10);
    int status = std::system(command.c_str());
    // The shell exits normally after a timeout, so 137 comes through WEXITSTATUS; only a shell
    // ended by a signal gives -1.
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    VivResult result{status, ReadText(out), ReadText(err)};
    // Removing the captures leaves the folder as the program left it, which tests compare with
    // Names.
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

std::vector<VivResult> RunProgramsAtOnce(const TempFolder& folder, const std::vector<std::string>& runs)
{
    std::vector<std::string> outs, errs;
    std::vector<int> statuses(runs.size(), -1);
#ifdef _WIN32
    std::vector<PROCESS_INFORMATION> started;
    // Every run is started before any is waited for, so the runs overlap; they are then waited for
    // in order.
    for (const std::string& arguments : runs) {
        outs.push_back(OutputPath("stdout"));
        errs.push_back(OutputPath("stderr"));
        started.push_back(StartCommandLine(folder, Quoted(ProgramPath()) + " " + arguments, outs.back(), errs.back()));
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
        statuses[i] = WaitForExit(started[i]);
#else
    // One shell starts them all in the background and waits; each one's status goes to a file.
    std::string command = "cd " + Quoted(folder.path.string()) + " && {";
    std::vector<std::string> statusFiles;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string n = std::to_string(i);
        outs.push_back(folder.File("stdout" + n + ".txt"));
        errs.push_back(folder.File("stderr" + n + ".txt"));
        statusFiles.push_back(folder.File("status" + n + ".txt"));
        // Each run goes into the background in braces, and its status, $?, is written to its own
        // status file, since the shell's status shows only the final wait.
        command += " { " + ShellRun(ProgramPath(), runs[i], outs[i], errs[i], 60) + "; echo $? >" +
                   Quoted(statusFiles[i]) + "; } &";
    }
    command += " wait; }";
    // wait itself returns 0, so a nonzero status here means the shell command failed, not a run.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot run " + command);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // stoi skips the newline echo wrote: "0\n" gives 0.
        statuses[i] = std::stoi(ReadText(statusFiles[i]));
        std::filesystem::remove(statusFiles[i]);
    }
#endif
    std::vector<VivResult> results;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        results.push_back(VivResult{statuses[i], ReadText(outs[i]), ReadText(errs[i])});
        std::filesystem::remove(outs[i]);
        std::filesystem::remove(errs[i]);
    }
    return results;
}
