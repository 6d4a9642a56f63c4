#include "FailingCallsDetail.h"

namespace failing {
std::vector<Armed> armed;

namespace {
// Compares with '/' in place of '\\', so one ending matches Windows and POSIX paths alike; an
// empty ending matches every path, and a path shorter than the ending never matches.
bool PathMatches(std::string path, const std::string& pathEnd)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path.size() >= pathEnd.size() && path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0;
}
}  // namespace

bool Fails(FailingCall call, const std::string& path)
{
    for (Armed& one : armed) {
        if (one.call != call || !PathMatches(path, one.pathEnd))
            continue;
        ++one.seen;
        // With nth 3, the third matching call fails and later ones pass; with andAfter, the third
        // and each after it fail, and nth 0 with andAfter fails from the first.
        if (one.seen == one.nth || (one.andAfter && one.seen >= one.nth)) {
            ++one.failed;
            return true;
        }
    }
    return false;
}
}  // namespace failing

CallFailure::CallFailure(FailingCall kind, std::string pathEnd, int nth, bool andAfter) : call(kind)
{
    for (char& c : pathEnd)
        if (c == '\\')
            c = '/';
    std::erase_if(failing::armed, [kind](const failing::Armed& one) { return one.call == kind; });
    failing::armed.push_back(failing::Armed{kind, std::move(pathEnd), nth, andAfter, 0, 0});
    failing::Install();
}

CallFailure::~CallFailure()
{
    std::erase_if(failing::armed, [this](const failing::Armed& one) { return one.call == call; });
}

int FailedCalls()
{
    int failed = 0;
    // Sums across all kinds still armed; counts vanish with their CallFailure.
    for (const failing::Armed& one : failing::armed)
        failed += one.failed;
    return failed;
}

int FailedCalls(FailingCall call)
{
    int failed = 0;
    for (const failing::Armed& one : failing::armed)
        failed += one.call == call ? one.failed : 0;
    return failed;
}
