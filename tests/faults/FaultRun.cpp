// What runs under the fault injection have in common on both systems.
#include "FaultRun.h"

#include <filesystem>
#include <sstream>

#include "FaultRunDetail.h"

// Builds the form TAMSEL_FAULT parses. For example, {close,2,once,EIO} and {unlinkat,1,from,EIO}
// give "close 2 once EIO, unlinkat 1 from EIO". No faults give "".
std::string Describe(const std::vector<Fault>& faults)
{
    std::string text;
    for (const Fault& fault : faults) {
        if (!text.empty())
            text += ", ";
        text += fault.function + " " + std::to_string(fault.call) + (fault.from ? " from " : " once ") + fault.error;
    }
    return text;
}

void ReadTrace(const std::string& text, RunOutcome& outcome)
{
    std::istringstream trace(text);
    std::string name;
    unsigned long count = 0;
    // Reading stops at the first line that does not parse as a word and a number. A repeated name
    // keeps the later count.
    while (trace >> name >> count) {
        // Set by any pair. Because the library always writes the injected and unflushed lines, a
        // complete trace always sets it.
        outcome.traced = true;
        if (name == "injected")
            outcome.injected = count;
        else if (name == "unflushed")
            outcome.unflushed = count;
        else
            outcome.calls[name] = count;
    }
}

std::string DescribeKind(const Item& item)
{
    switch (item.type) {
    case 'f':
        return "file of " + std::to_string(item.content.size()) + " bytes";
    case 'd':
        return "folder";
    case 'l':
        // A link whose target is empty is called just "link".
        return item.content.empty() ? "link" : "link to " + item.content;
    // Covers 'o' and any other type byte.
    default:
        return "special file";
    }
}

RunOutcome RunNow(const RunRequest& request, const std::string& slot)
{
    // Neither clears nor removes the slot, unlike RunAll, so the caller prepares slot + "/work"
    // and cleans up afterwards.
    return WaitForOne({StartRun(request, slot)}).second;
}

void RunAll(const std::string& root, const std::vector<RunRequest>& requests, unsigned jobs,
            const std::function<void(std::size_t, const std::string&)>& prepare,
            const std::function<void(std::size_t, const RunOutcome&, const std::string&)>& done)
{
    std::vector<std::string> freeSlots;
    for (unsigned i = 0; i < jobs; ++i)
        freeSlots.push_back(root + "/slot" + std::to_string(i));
    std::vector<RunningProcess> running;
    // Kept parallel to running, so a position returned by WaitForOne maps back to its request.
    std::vector<std::size_t> indices;  // of the requests running
    std::size_t next = 0;
    while (next < requests.size() || !running.empty()) {
        // Starts as many requests as there are free slots before waiting, so up to jobs run at
        // once.
        while (next < requests.size() && !freeSlots.empty()) {
            std::string slot = freeSlots.back();
            freeSlots.pop_back();
            // Clears whatever the slot's previous run left before its work folder is made again.
            RemoveTree(slot);
            std::filesystem::create_directories(slot + "/work");
            prepare(next, slot + "/work");
            running.push_back(StartRun(requests[next], slot));
            indices.push_back(next);
            ++next;
        }
        auto [position, outcome] = WaitForOne(running);
        const std::string slot = running[position].slot;
        const std::size_t index = indices[position];
        // Both vectors are erased at the same position to keep them parallel.
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(position));
        indices.erase(indices.begin() + static_cast<std::ptrdiff_t>(position));
        // done sees the work folder before it is removed, and the slot is reused only after done
        // returns.
        done(index, outcome, slot + "/work");
        RemoveTree(slot);
        freeSlots.push_back(slot);
    }
}
