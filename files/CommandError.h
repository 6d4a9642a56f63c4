#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ErrorTexts.h"

// The failure a file-handling command raises and catches itself. Without a text the command
// ends quietly (a refused replacement, say).
struct CommandError {
    std::optional<std::string> text;
    // The text ends in a line of this many bytes that says why (after the path, which may hold
    // a line break of its own); 0 when there is none.
    std::size_t reasonSize = 0;
};

inline CommandError ErrorWithPath(std::string_view text, std::string_view path)
{
    return CommandError{TextWithPath(text, path)};
}

inline CommandError ErrorWithPathAndReason(std::string_view text, std::string_view path, std::string_view reason)
{
    return CommandError{TextWithPathAndReason(text, path, reason), reason.size()};
}

inline CommandError ErrorText(std::string_view text)
{
    return CommandError{std::string(text)};
}
