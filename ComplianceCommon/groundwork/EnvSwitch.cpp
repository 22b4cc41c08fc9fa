#include "groundwork/EnvSwitch.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return std::numeric_limits<int>::max();
}

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// As strtoumax with base 0, plus the 0b prefix that the C library lacks:
// blanks and a sign first, parsing stops at the first character that does
// not fit, no digits give 0 and an overflow saturates.
std::uint64_t ParseUnsignedAutoBase(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';

    int base = 10;
    // A prefix counts only when a digit of its base follows; "0x" alone is
    // the number 0 followed by an "x".
    auto prefixed = [&](char lower, char upper, int prefixBase) {
        return pos + 2 < text.size() && text[pos] == '0'
               && (text[pos + 1] == lower || text[pos + 1] == upper)
               && DigitValue(text[pos + 2]) < prefixBase;
    };
    if (prefixed('x', 'X', 16)) {
        base = 16;
        pos += 2;
    } else if (prefixed('b', 'B', 2)) {
        base = 2;
        pos += 2;
    } else if (pos < text.size() && text[pos] == '0') {
        base = 8;
    }

    constexpr auto maxValue = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    bool overflow = false;
    for (; pos < text.size(); ++pos) {
        const int digit = DigitValue(text[pos]);
        if (digit >= base)
            break;
        if (value > (maxValue - static_cast<unsigned>(digit)) / static_cast<unsigned>(base))
            overflow = true;
        else
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    if (overflow)
        return maxValue;
    return negative ? 0 - value : value;
}

} // namespace

bool CheckEnvVar(basic_sv_wrapper<char> const& name)
{
    if (name.size() == 0)
        return false;
    const std::string variable(name.data(), name.size());
    const char* value = std::getenv(variable.c_str());
    if (!value || !*value)
        return false;
    return ParseUnsignedAutoBase(value) != 0;
}
