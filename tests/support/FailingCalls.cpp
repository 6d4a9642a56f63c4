#include "FailingCallsDetail.h"

#include <utility>

namespace failing {
std::vector<Armed> armed;

namespace {
bool inAction = false;

bool PathMatches(std::string path, const std::string& pathEnd)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (pathEnd.ends_with("/*"))
        return path.find(std::string_view(pathEnd).substr(0, pathEnd.size() - 1)) != std::string::npos;
    return path.size() >= pathEnd.size() && path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0;
}

bool Covers(FailingCall armedCall, FailingCall call)
{
    // fileChanged covers the kinds from fileMade to fileDeleted by their order in the enum,
    // leaving out unnamedFileMade.
    if (armedCall == FailingCall::fileChanged)
        return call >= FailingCall::fileMade && call <= FailingCall::fileDeleted && call != FailingCall::unnamedFileMade;
    return armedCall == call || (armedCall == FailingCall::fileInfoSet && call == FailingCall::fileDisposed);
}

void Arm(Armed one)
{
    for (char& c : one.pathEnd)
        if (c == '\\')
            c = '/';
    std::erase_if(armed, [&one](const Armed& other) { return other.call == one.call; });
    armed.push_back(std::move(one));
    Install();
}

void Disarm(FailingCall call)
{
    std::erase_if(armed, [call](const Armed& one) { return one.call == call; });
}
}  // namespace

bool Watching()
{
    return !armed.empty() && !inAction;
}

bool Fails(FailingCall call, const std::string& path)
{
    if (inAction)
        return false;
    for (Armed& one : armed) {
        if (!Covers(one.call, call) || !PathMatches(path, one.pathEnd))
            continue;
        // The first one armed for the call takes it: one armed before fileChanged keeps its
        // kind out of the count.
        ++one.seen;
        // With nth 2 the second matching call strikes, and with andAfter every call from the
        // second on. nth 0 with andAfter strikes from the first call; without andAfter it never
        // strikes.
        if (one.seen == one.nth || (one.andAfter && one.seen >= one.nth)) {
            if (one.before) {
                // The action is moved out and cleared first, so it runs only once. inAction keeps
                // the calls it makes from being counted or failed.
                std::function<void()> action = std::move(one.before);
                one.before = nullptr;
                inAction = true;
                action();
                inAction = false;
            }
            if (!one.fails)
                return false;
            ++one.failed;
            one.struck.push_back(call);
            return true;
        }
        return false;
    }
    return false;
}
}  // namespace failing

std::string Inside(const std::string& folderName)
{
    return "/" + folderName + "/*";
}

CallFailure::CallFailure(FailingCall kind, std::string pathEnd, int nth, bool andAfter) : call(kind)
{
    failing::Arm(failing::Armed{kind, std::move(pathEnd), nth, andAfter, {}, true, 0, 0, {}});
}

CallFailure::~CallFailure()
{
    failing::Disarm(call);
}

BeforeCall::BeforeCall(FailingCall kind, std::string pathEnd, std::function<void()> action, bool fail, int nth)
    : call(kind)
{
    failing::Arm(failing::Armed{kind, std::move(pathEnd), nth, false, std::move(action), fail, 0, 0, {}});
}

BeforeCall::~BeforeCall()
{
    failing::Disarm(call);
}

int FailedCalls()
{
    int failed = 0;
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

std::vector<FailingCall> FailedKinds(FailingCall call)
{
    for (const failing::Armed& one : failing::armed)
        if (one.call == call)
            return one.struck;
    return {};
}
