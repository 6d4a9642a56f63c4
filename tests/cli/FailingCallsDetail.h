#pragma once

#include <string>

#include "FailingCalls.h"

// Shared by the portable half of the failing calls and the platform's stand-ins.
namespace failing {
struct Armed {
    bool on = false;
    FailingCall call = FailingCall::folderRead;
    std::string pathEnd;
    int nth = 1;
    bool andAfter = false;
    int seen = 0;
    int failed = 0;
};
extern Armed armed;

// True when this call, on this path, is the one to fail; counts it.
bool Fails(FailingCall call, const std::string& path);
// Puts the stand-ins in place (once; they pass every call on while nothing is armed).
void Install();
}  // namespace failing
