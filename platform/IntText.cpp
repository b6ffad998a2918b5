/*
 * Converts between text and 32-bit signed integers. Parsing cuts the text at its first NUL, skips
 * leading spaces, then reads either prefixed hexadecimal or optionally signed decimal, and every
 * rejection goes through Fail, which throws EConvertError quoting the cut text.
 */
#include "IntText.h"

#include "Exceptions.h"

namespace {

[[noreturn]] void Fail(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 32);
    message += '\'';
    message += text;
    message += "' is not a valid integer value";
    throw EConvertError(message);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::int32_t StrToInt(std::string_view text) {
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);

    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    if (i == n)
        Fail(text);

    // Hexadecimal: "$", "x", "X", "0x", "0X", never after a sign.
    std::size_t hexStart = 0;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X')
        hexStart = i + 1;
    else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        hexStart = i + 2;
    // Zero can stand for "no prefix" because a prefix puts the first digit at index 1 or later.
    if (hexStart != 0) {
        if (hexStart == n)
            Fail(text);
        std::uint32_t value = 0;
        for (std::size_t j = hexStart; j < n; ++j) {
            const int d = HexDigit(text[j]);
            // The top four bits must be empty before the shift, so leading zeros are free but a
            // ninth significant digit fails.
            if (d < 0 || (value >> 28) != 0)
                Fail(text);
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        // All 32 bits are accepted as a pattern: "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(value);
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        Fail(text);
    // Accumulate the magnitude; the limit is 2^31 for negatives, 2^31-1 otherwise.
    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint32_t value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            Fail(text);
        const auto d = static_cast<std::uint32_t>(c - '0');
        // Tested before multiplying, so value never wraps: after 214748364 a positive number may
        // end in 7 but not in 8.
        if (value > (limit - d) / 10)
            Fail(text);
        value = value * 10 + d;
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

std::string IntToStr(std::int32_t value) {
    char buffer[12];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = value < 0;
    // Negating as unsigned gives -2147483648 its magnitude, which a signed negation would
    // overflow.
    auto magnitude = negative ? 0u - static_cast<std::uint32_t>(value)
                              : static_cast<std::uint32_t>(value);
    // The body runs once even for zero, which gives "0".
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    return std::string(p, end);
}
