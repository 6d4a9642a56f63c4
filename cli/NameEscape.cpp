#include "NameEscape.h"

#include "Characters.h"

namespace {
constexpr char hexDigits[] = "0123456789abcdef";

template <typename Put>
void PutHex(unsigned char byte, Put& put)
{
    put('\\');
    put('x');
    put(hexDigits[byte >> 4]);
    put(hexDigits[byte & 0xF]);
}

// The terminal's escaping, byte by byte to put: into a string or, with no heap at all, a
// buffer on the stack.
template <typename Put>
void EscapeEachForTerminal(std::string_view text, const TerminalReader& terminal, Put& put)
{
    for (std::size_t at = 0; at < text.size();) {
        TerminalCharacter character = terminal(text, at);
        for (std::size_t i = 0; i < character.length; ++i) {
            if (character.control)
                PutHex(static_cast<unsigned char>(text[at + i]), put);
            else
                put(text[at + i]);
        }
        at += character.length;
    }
}

// The name's escaping, piece by piece to put (a whole character, or the escape of one): stops,
// returning false, at the first piece that put refuses.
template <typename Put>
bool EscapeEachOfName(std::string_view name, Put& put)
{
    for (std::size_t at = 0, length = 0; at < name.size(); at += length) {
        length = CharacterLength(name, at);
        auto byte = static_cast<unsigned char>(name[at]);
        bool fits = true;
        if (length > 1) {
            fits = put(name.substr(at, length));
        } else if (byte == '\\') {
            fits = put("\\\\");
        } else if (byte < 0x20 || byte == 0x7F) {
            const char hex[] = {'\\', 'x', hexDigits[byte >> 4], hexDigits[byte & 0xF]};
            fits = put(std::string_view(hex, sizeof hex));
        } else {
            fits = put(name.substr(at, 1));
        }
        if (!fits)
            return false;
    }
    return true;
}
}  // namespace

std::string EscapeName(std::string_view name)
{
    std::string escaped;
    escaped.reserve(name.size());
    auto append = [&](std::string_view piece) {
        escaped.append(piece);
        return true;
    };
    EscapeEachOfName(name, append);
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
    auto append = [&](char c) { escaped += c; };
    EscapeEachForTerminal(text, terminal, append);
    return escaped;
}

void WriteForTerminal(std::FILE* stream, std::string_view text, const TerminalReader& terminal) noexcept
{
    char buffer[256];
    std::size_t used = 0;
    auto put = [&](char c) {
        if (used == sizeof buffer) {
            std::fwrite(buffer, 1, used, stream);
            used = 0;
        }
        buffer[used++] = c;
    };
    if (terminal)
        EscapeEachForTerminal(text, terminal, put);
    else
        std::fwrite(text.data(), 1, text.size(), stream);
    std::fwrite(buffer, 1, used, stream);
}

void WriteNameForTerminal(std::FILE* stream, std::string_view name, const TerminalReader& terminal) noexcept
{
    // Escaped whole before the terminal's escaping, which reads it by character. A name of up
    // to a quarter of the buffer always fits; a longer one is cut after its last piece that
    // does.
    char buffer[16384];
    constexpr std::string_view cut = "...";
    std::size_t used = 0;
    auto put = [&](std::string_view piece) {
        if (piece.size() > sizeof buffer - cut.size() - used)
            return false;
        piece.copy(buffer + used, piece.size());
        used += piece.size();
        return true;
    };
    if (!EscapeEachOfName(name, put))
        used += cut.copy(buffer + used, cut.size());
    WriteForTerminal(stream, std::string_view(buffer, used), terminal);
}
