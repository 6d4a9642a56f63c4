// What runs under the fault injection have in common on both systems.
#include "FaultRun.h"

#include <sstream>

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
    while (trace >> name >> count) {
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
        return item.content.empty() ? "link" : "link to " + item.content;
    default:
        return "special file";
    }
}
