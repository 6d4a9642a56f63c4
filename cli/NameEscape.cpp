#include "NameEscape.h"

#include "Characters.h"

namespace {
void AppendHex(std::string& escaped, unsigned char byte)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    escaped += "\\x";
    escaped += hexDigits[byte >> 4];
    escaped += hexDigits[byte & 0xF];
}
}  // namespace

std::string EscapeName(std::string_view name)
{
    std::string escaped;
    escaped.reserve(name.size());
    for (std::size_t at = 0, length = 0; at < name.size(); at += length) {
        length = CharacterLength(name, at);
        auto byte = static_cast<unsigned char>(name[at]);
        if (length > 1)
            escaped.append(name.substr(at, length));
        else if (byte == '\\')
            escaped += "\\\\";
        else if (byte < 0x20 || byte == 0x7F)
            AppendHex(escaped, byte);
        else
            escaped += name[at];
    }
    return escaped;
}

namespace {
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

bool UnescapeName(std::string_view escaped, std::string& name)
{
    name.clear();
    bool unescaped = false;
    for (std::size_t at = 0, length = 0; at < escaped.size(); at += length) {
        length = CharacterLength(escaped, at);
        if (length > 1 || escaped[at] != '\\') {
            name.append(escaped.substr(at, length));
            continue;
        }
        std::string_view rest = escaped.substr(at + 1);
        if (!rest.empty() && rest[0] == '\\') {
            name += '\\';
            length = 2;
        } else if (rest.size() >= 3 && rest[0] == 'x' && HexDigit(rest[1]) >= 0 && HexDigit(rest[2]) >= 0) {
            name += static_cast<char>(HexDigit(rest[1]) * 16 + HexDigit(rest[2]));
            length = 4;
        } else {
            return false;
        }
        unescaped = true;
    }
    return unescaped;
}

std::string EscapeForTerminal(std::string_view text, const TerminalReader& terminal)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        TerminalCharacter character = terminal(text, at);
        for (std::size_t i = 0; i < character.length; ++i) {
            if (character.control)
                AppendHex(escaped, static_cast<unsigned char>(text[at + i]));
            else
                escaped += text[at + i];
        }
        at += character.length;
    }
    return escaped;
}
