/*
 * Turns a random 32-bit value into a temporary name of the fixed shape "~", seven lowercase hex
 * digits, ".tmp", and tells whether a name has exactly that shape.
 */
#include "TemporaryName.h"

#include "FileSystem.h"

namespace {
constexpr char hexDigits[] = "0123456789abcdef";

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
}  // namespace

std::string TemporaryName(std::uint32_t nonce)
{
    std::string name = "~0000000.tmp";
    // Fills positions 7 down to 1 from the lowest four bits upward, so the top four bits are
    // dropped: nonce 0x12345678 gives "~2345678.tmp".
    for (std::size_t i = 7; i >= 1; --i, nonce >>= 4)
        name[i] = hexDigits[nonce & 0xF];
    return name;
}

bool IsTemporaryName(std::string_view name)
{
    // With the length checked first, substr(8) is exactly the last four characters.
    if (name.size() != temporaryNameLength || name[0] != '~' || name.substr(8) != ".tmp")
        return false;
    for (std::size_t i = 1; i <= 7; ++i)
        if (!IsHexDigit(name[i]))
            return false;
    return true;
}

bool RandomTemporaryName(std::string& name)
{
    std::uint32_t nonce = 0;
    if (!FillRandom(&nonce, sizeof nonce))
        return false;
    name = TemporaryName(nonce);
    return true;
}
