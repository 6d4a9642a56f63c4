#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FailingCalls.h"

// Shared by the portable half of the failing calls and the platform's stand-ins.
namespace failing {
struct Armed {
    FailingCall call = FailingCall::folderRead;
    std::string pathEnd;
    int nth = 1;
    bool andAfter = false;
    std::function<void()> before;  // BeforeCall's action, run once
    bool fails = true;
    int seen = 0;
    int failed = 0;
    std::vector<FailingCall> struck;  // the kinds of the calls that failed, in turn
};
// The failures that live, one of each kind at most.
extern std::vector<Armed> armed;

// True when this call, on this path, is one to fail; counts it, and runs the action that waits
// for it. Callers that must work out the path first ask Watching() before.
bool Fails(FailingCall call, const std::string& path);
// Whether anything is armed, outside an action of BeforeCall.
bool Watching();
// Puts the stand-ins in place (once; they pass every call on while nothing is armed).
void Install();
}  // namespace failing
