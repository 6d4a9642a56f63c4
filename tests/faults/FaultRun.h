#pragma once

// Runs of the real viv under the fault injection library (POSIX: FaultInjection.c, preloaded;
// Windows: tests/injection's fault_injection.dll, loaded before main), several at a time, and
// what a run leaves in its folder.

#include <functional>
#include <map>
#include <string>
#include <vector>

// One failure to inject: "FUNCTION N once|from ERROR" as TAMSEL_FAULT takes it.
struct Fault {
    std::string function;
    unsigned long call = 0;
    bool from = false;
    std::string error;  // an errno name (POSIX), a Windows error's name, or "half"
};
// Faults as TAMSEL_FAULT takes them, separated by commas.
std::string Describe(const std::vector<Fault>& faults);

// What a run left behind: its ending, its messages and the library's trace.
struct RunOutcome {
    bool exited = false;
    int status = -1;  // the exit status, or the signal that ended it
    std::string err;
    std::map<std::string, unsigned long> calls;  // per function, as the trace counts them
    unsigned long injected = 0;
    unsigned long unflushed = 0;
    bool traced = false;  // the library wrote its trace (the process ended through exit)
};
// The library's trace ("FUNCTION COUNT" lines) into outcome.
void ReadTrace(const std::string& text, RunOutcome& outcome);
// "exit status 3", "exit status 0xc0000005", "ended by signal 9": how a run ended.
std::string Ending(const RunOutcome& outcome);

struct RunRequest {
    std::vector<std::string> arguments;
    std::vector<Fault> faults;  // none: only counts the calls
    bool namedTemporaryFiles = false;  // as on a file system without unnamed files
};

// Runs every request, up to jobs at a time, each in an empty folder "work" of its own under
// root, which prepare(i, work) fills before the run and done(i, outcome, work) looks at after
// it. A run that lasts 20 s is killed.
void RunAll(const std::string& root, const std::vector<RunRequest>& requests, unsigned jobs,
            const std::function<void(std::size_t, const std::string&)>& prepare,
            const std::function<void(std::size_t, const RunOutcome&, const std::string&)>& done);

// One run in slot + "/work", as it is, waited for.
RunOutcome RunNow(const RunRequest& request, const std::string& slot);

// A file, folder or link as a run leaves it: what the checks compare.
struct Item {
    char type = 0;  // 'f' file, 'd' folder, 'l' link, 'o' other
    std::string content;  // a file's bytes, a link's target
    unsigned mode = 0;  // permission bits (POSIX), attributes (Windows)
    unsigned owner = 0;  // POSIX only
    unsigned group = 0;
    std::string acl;  // a file's access ACL (system.posix_acl_access), empty when it has none
    bool operator==(const Item&) const = default;
};
std::string Describe(const Item& item);
// What the item is, without its attributes: "file of 12 bytes", "folder", "link to x".
std::string DescribeKind(const Item& item);
// A file that only the writer makes, which the next write into its folder removes: a temporary
// name of its rule and its mark (POSIX: mode 01600, and our own; Windows: read-only, hidden and
// system).
bool CarriesWritersMark(const std::string& path, const Item& item);
// Everything under root, by path relative to it ('/'-separated).
using Snapshot = std::map<std::string, Item>;
Snapshot Take(const std::string& root);

// Everything under path and path itself, read-only files too.
void RemoveTree(const std::string& path);
// The tree under from again under to (an existing folder): folders made, links made alike,
// modes and owners (attributes) kept; files hard-linked on POSIX (no copy of their bytes;
// whoever replaces one replaces the name, not the shared file), copied on Windows, where the
// writer may set the attributes of the file it replaces, which links would share.
void LinkTree(const std::string& from, const std::string& to);
// The item at relative under from made again under to as LinkTree makes it, in place of whatever
// stands there.
void RestoreItem(const std::string& from, const std::string& to, const std::string& relative);
