#include "FilePlaces.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Characters.h"
#include "LooseFiles.h"
#include "SafeNames.h"

namespace {
// The path extract writes a member to, its parts joined by '/', which no part holds; empty for
// a name that extract skips.
std::string ExtractedPath(std::string_view name)
{
    std::vector<std::string_view> parts;
    return SplitSafeName(name, parts) ? JoinedWithSlashes(parts) : std::string();
}

// By character: in a double-byte code page a second byte may be '\' and is no separator.
char SeparatorOf(const std::vector<PlannedMember>& members)
{
    bool backslashes = false;
    for (const PlannedMember& member : members) {
        if (FindFirstCharacterOf(member.name, "/") != std::string_view::npos)
            return '/';
        backslashes = backslashes || FindFirstCharacterOf(member.name, "\\") != std::string_view::npos;
    }
    return backslashes ? '\\' : '/';
}
}  // namespace

void PutFilesInPlace(std::vector<PlannedMember>& members, std::vector<PlannedMember> files)
{
    const char separator = SeparatorOf(members);
    // The first member of each path and of each name, hashed for archives of many members;
    // names equal as NamesEqual has it, byte for byte.
    std::unordered_map<std::string, std::size_t> byPath;
    std::unordered_map<std::string, std::size_t> byName;
    auto index = [&](std::size_t at) {
        byName.emplace(members[at].name, at);
        if (std::string path = ExtractedPath(members[at].name); !path.empty())
            byPath.emplace(std::move(path), at);
    };
    for (std::size_t at = 0; at < members.size(); ++at)
        index(at);
    for (PlannedMember& file : files) {
        // '/' is never part of a character: a byte-wise replace is safe in every code page.
        const std::string path = file.name;
        std::replace(file.name.begin(), file.name.end(), '/', separator);
        std::size_t at = members.size();
        if (auto found = byPath.find(path); found != byPath.end())
            at = found->second;
        if (auto found = byName.find(file.name); found != byName.end())
            at = std::min(at, found->second);
        if (at < members.size()) {
            file.name = members[at].name;
            members[at] = std::move(file);
        } else {
            members.push_back(std::move(file));
            index(members.size() - 1);
        }
    }
}
