#pragma once

#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <vector>

#include "Fixtures.h"

// What one run of the tool left behind.
struct VivResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool in-process with these arguments (without the program's name).
VivResult Viv(const std::vector<std::string>& arguments);

// Runs the real program in folder as a command, its output and messages captured in files;
// arguments as the shell or the prompt takes them (see Quoted). A run that lasts too long is
// killed (exit status 137): 10 s on POSIX, a minute under wine.
VivResult RunProgram(const TempFolder& folder, const std::string& arguments);
// The same with another program of the build (its path).
VivResult RunProgram(const TempFolder& folder, const std::string& arguments, const std::string& program);
// Runs the real program once per element of runs, all started at once, and waits for all.
std::vector<VivResult> RunProgramsAtOnce(const TempFolder& folder, const std::vector<std::string>& runs);
std::string Quoted(const std::string& text);
std::string ProgramPath();

// An archive as SaveArchive writes it, members back to back: {name, data} pairs.
Bytes Archive(const std::vector<std::pair<std::string, std::string>>& members);

// The members of the archive at path as LoadArchive reads them, "name=data" each.
std::vector<std::string> Loaded(const std::string& path);

std::string ReadText(const std::string& path);

#ifndef _WIN32
// What lstat tells of path; a failure is the test's.
struct stat StatOf(const std::string& path);
#endif

// Everything under folder, sorted: "path=content" for a file, "path/" for a folder and
// "path@" for a link (not followed), paths relative with '/'.
std::vector<std::string> Tree(const std::filesystem::path& folder);
