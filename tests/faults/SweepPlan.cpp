/*
 * Decides which faults a sweep tries, from environment settings and the number of times each
 * function was called in the run without faults. For each function, PlanTrials picks the calls to
 * fail with CallsToFail and pairs each one with every error from ErrorsFor, once with the Fault's
 * third field false and once true, and adds the TransferFaults. It then adds trials that pair one
 * ordinary fault with each removal failure, sampled more sparsely.
 */
#include "SweepPlan.h"

#include <cstdlib>

namespace {
// Only exactly "1" counts; "yes" or "true" does not.
bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && std::string(value) == "1";
}
}  // namespace

bool FullSweep()
{
    return Set("TAMSEL_FULL_SWEEP") || Set("TAMSEL_WHOLE_SWEEP");
}

unsigned Jobs()
{
    const char* jobs = std::getenv("TAMSEL_SWEEP_JOBS");
    // Unset, zero, negative or non-numeric values all give 2, since atoi returns 0 for "abc".
    int count = jobs ? std::atoi(jobs) : 2;
    return count > 0 ? static_cast<unsigned>(count) : 2u;
}

bool Lasting(const Trial& trial)
{
    for (const Fault& fault : trial.faults)
        if (StopsRemovals(fault))
            return true;
    return false;
}

// With count 100, first 3 and between 2, this gives 1, 2, 3, then 3+97·1/3=35, 3+97·2/3=67, and
// finally 100.
std::vector<unsigned long> CallsToFail(unsigned long count, bool full, unsigned long first, unsigned long between)
{
    std::vector<unsigned long> calls;
    for (unsigned long n = 1; n <= count && (full || n <= first); ++n)
        calls.push_back(n);
    if (full || count <= first)
        return calls;
    for (unsigned long i = 1; i <= between; ++i) {
        unsigned long n = first + (count - first) * i / (between + 1);
        // Keeps the list strictly increasing and leaves count for the final push.
        if (n > calls.back() && n < count)
            calls.push_back(n);
    }
    calls.push_back(count);
    return calls;
}

std::vector<Trial> PlanTrials(const std::map<std::string, unsigned long>& calls, bool full)
{
    const Sample sample = BoundedSample();
    std::vector<Trial> trials;
    for (const auto& [function, count] : calls) {
        for (unsigned long n : CallsToFail(count, full, sample.first, sample.between)) {
            for (const std::string& error : ErrorsFor(function, full)) {
                trials.push_back(Trial{{Fault{function, n, false, error}}});
                trials.push_back(Trial{{Fault{function, n, true, error}}});
            }
            for (const Fault& fault : TransferFaults(function, n))
                trials.push_back(Trial{{fault}});
        }
    }
    for (const Fault& removalFails : RemovalFailures()) {
        for (const auto& [function, count] : calls) {
            const std::vector<std::string> errors = ErrorsFor(function, false);
            if (function == removalFails.function || errors.empty())
                continue;
            for (unsigned long n : CallsToFail(count, full, sample.firstWithRemovals, sample.betweenWithRemovals))
                trials.push_back(Trial{{Fault{function, n, false, errors[0]}, removalFails}, true});
        }
    }
    return trials;
}
