#pragma once

// The commands the fault sweep runs, the files each starts from, and what a run may leave.

#include <ostream>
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
// full folder), rename and create over an archive with an ACL; with all, each of them again
// with named temporary files, else two of them.
std::vector<Scenario> Scenarios(bool all);
std::string TestName(const Scenario& scenario);

// True when files in folder can carry an access ACL (setfacl is there, the file system has them).
bool AclsWorkIn(const std::string& folder);

// The files a run starts from, in the empty folder work: the archive A.viv (mode 0640, and
// owned by 1234:1234 when we may give it away; with the scenario's acl, readable by user
// 12345 through its ACL), files to add, a folder dir/ and the folder out/.
void Prepare(const Scenario& scenario, const std::string& work);

// What is wrong with a run (nothing when it is sound): its ending and messages, and every file
// under work, which must be as before or as after the run without faults (expected). With
// removalsMayFail, a failed run may leave temporary files that carry the writer's mark (the
// next run must remove them).
std::vector<std::string> Check(const Scenario& scenario, const Fault& swept, bool removalsMayFail,
                               const RunOutcome& outcome, const Snapshot& before, const Snapshot& expected,
                               const Snapshot& after);
// What is wrong with a run without faults after a failed one: it must succeed and leave exactly
// what a run without faults leaves from the start.
std::vector<std::string> CheckNextRun(const RunOutcome& outcome, const Snapshot& expected, const Snapshot& after);

// For GoogleTest's messages: the scenario's name instead of its bytes.
inline void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}
