#include "FailingCallsDetail.h"

namespace failing {
Armed armed;

bool PathMatches(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path.size() >= armed.pathEnd.size() &&
           path.compare(path.size() - armed.pathEnd.size(), armed.pathEnd.size(), armed.pathEnd) == 0;
}

bool Fails(FailingCall call, const std::string& path)
{
    if (!armed.on || armed.call != call || !PathMatches(path))
        return false;
    ++armed.seen;
    if (armed.seen == armed.nth || (armed.andAfter && armed.seen >= armed.nth)) {
        ++armed.failed;
        return true;
    }
    return false;
}
}  // namespace failing

CallFailure::CallFailure(FailingCall call, std::string pathEnd, int nth, bool andAfter)
{
    for (char& c : pathEnd)
        if (c == '\\')
            c = '/';
    failing::armed = failing::Armed{true, call, std::move(pathEnd), nth, andAfter, 0, 0};
    failing::Install();
}

CallFailure::~CallFailure()
{
    failing::armed.on = false;
}

int FailedCalls()
{
    return failing::armed.failed;
}
