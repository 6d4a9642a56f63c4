#pragma once

// The commands the fault sweep runs, the files each starts from, and what a run may leave.

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "FaultRun.h"

struct Scenario {
    std::string name;
    std::vector<std::string> arguments;
    std::string target;  // the archive the command writes; empty for extract
    bool namedTemporaryFiles = false;  // as on a file system without unnamed files
    bool fullFolder = false;  // extract into a folder that holds older files of the members' names
    bool acl = false;  // the archive carries an access ACL, which its replacement must keep
};

// add, remove, rename, create (new, over an archive, of a folder), extract (into an empty and a
// full folder). On POSIX also rename and create over an archive with an ACL, and with all,
// each of them again with named temporary files, else two of them. On Windows without all,
// only add, create (new, of a folder) and extract into a full folder: remove, rename and
// create over an archive replace it as add does.
std::vector<Scenario> Scenarios(bool all);
std::string TestName(const Scenario& scenario);

// True when files in folder can carry an access ACL (setfacl is there, the file system has them).
bool AclsWorkIn(const std::string& folder);

// The files a run starts from, in the empty folder work: the archive A.viv (POSIX: mode 0640,
// and owned by 1234:1234 when we may give it away; with the scenario's acl, readable by user
// 12345 through its ACL; Windows: hidden), files to add, a folder dir/ and the folder out/.
void Prepare(const Scenario& scenario, const std::string& work);

// What is wrong with a run (nothing when it is sound): its ending and messages, and every file
// under work, which must be as before or as after the run without faults (expected). Where
// removals fail for good (lasting; StopsRemovals), files that carry the writer's mark may be
// left over (LeftOver; the next run must remove them).
std::vector<std::string> Check(const Scenario& scenario, const Fault& swept, bool lasting, const RunOutcome& outcome,
                               const Snapshot& before, const Snapshot& expected, const Snapshot& after);
// The files a run left that are in neither snapshot.
std::vector<std::string> LeftOver(const Snapshot& before, const Snapshot& expected, const Snapshot& after);

// What a run said about the file it writes, besides success or failure.
struct Said {
    bool writtenAnyway = false;  // it was written, though not cleanly
    bool oldCopyLeft = false;    // ... and the old file stays beside it, under another name
    std::vector<std::string> oldCopyNamed;  // the paths the messages give for that old file
};
// What viv's messages said.
Said SaidBy(const RunOutcome& outcome);
// Files left beside target with the content it had before: its old copy, which a run that
// said so may leave.
// True when shown is a full path that ends in relative (a path of the snapshots, with '/').
bool IsFullPathOf(const std::string& shown, const std::string& relative);
std::set<std::string> OldCopies(const std::string& target, const Snapshot& before, const Snapshot& expected,
                                const Snapshot& after);
// The part of Check about the files, for any program that writes target (a path relative to
// the snapshots' root; "" for none) and reports success or failure. With mayNarrow, a target
// written with success may have lost its group and other bits and its ACL (POSIX: where the
// process may not read or set the ACL).
void CheckFiles(const std::string& target, bool succeeded, bool lasting, bool mayNarrow, const Said& said,
                const Snapshot& before, const Snapshot& expected, const Snapshot& after,
                std::vector<std::string>& problems);
// What is wrong with a run without faults after a failed one: it must succeed and leave exactly
// what a run without faults leaves from the start, but for the old copies the failed run said it
// left (kept).
std::vector<std::string> CheckNextRun(const RunOutcome& outcome, const Snapshot& expected, const Snapshot& after,
                                      const std::set<std::string>& kept = {});

// For GoogleTest's messages: the scenario's name instead of its bytes.
inline void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}
