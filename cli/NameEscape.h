#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "Platform.h"

// A member name as `viv list` prints it, and every path and name in viv's messages: a
// backslash as "\\", bytes below 0x20 and 0x7F as "\xHH"; every other byte as it is. By
// character (Characters.h): the second byte of a double-byte character stays as it is, '\'
// included.
std::string EscapeName(std::string_view name);

// The name that EscapeName printed as escaped: "\\" and "\xHH" (digits in either case) back to
// their bytes, by character as EscapeName writes them. False when escaped holds no escape or
// a backslash that begins none: then it is no printed name but a name as it is.
bool UnescapeName(std::string_view escaped, std::string& name);

// The member name that a NAME typed by the user selects: the name itself when a member has it
// (isMember), otherwise the name it stands for as viv list prints it, when a member has that.
// Otherwise the name itself, which no member has.
template <typename IsMember>
std::string SelectedName(std::string_view typed, IsMember isMember)
{
    std::string name;
    if (!isMember(typed) && UnescapeName(typed, name) && isMember(std::string_view(name)))
        return name;
    return std::string(typed);
}

// Text on its way to a terminal: each character the terminal takes for a C1 control, and each
// byte 0x80 to 0x9F that begins none of its characters, as "\xHH" byte by byte. Whole
// characters stay as they are, with the bytes 0x80 to 0x9F inside them (UTF-8 continuation
// bytes, lead bytes of code page 932). Nothing else changes, so a name escaped by EscapeName
// keeps its meaning.
std::string EscapeForTerminal(std::string_view text, const TerminalReader& terminal);
// The same written to stream, with no allocation (for the report that memory ran out); as it
// is where terminal is empty.
void WriteForTerminal(std::FILE* stream, std::string_view text, const TerminalReader& terminal) noexcept;
// EscapeName's text, then EscapeForTerminal's, written to stream with no allocation (for the
// report that memory ran out). A name longer than 4,096 bytes may be cut, shown by "...".
void WriteNameForTerminal(std::FILE* stream, std::string_view name, const TerminalReader& terminal) noexcept;
