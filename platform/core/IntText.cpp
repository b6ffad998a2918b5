// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "IntText.h"

#include "Exceptions.h"

namespace {

// The message quotes the text as far as its first NUL.
[[noreturn]] void Fail(std::string_view text) {
    text = text.substr(0, text.find('\0'));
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
    const char* p = text.data();
    const char* const end = p + text.size();
    // A NUL ends the text just as its real end does; both read as '\0'.
    const auto at = [end](const char* q) { return q < end ? *q : '\0'; };

    while (at(p) == ' ')
        ++p;

    // Hexadecimal: "$", "x", "X", "0x", "0X", never after a sign.
    const char first = at(p);
    const char* digits = nullptr;
    if (first == '$' || first == 'x' || first == 'X')
        digits = p + 1;
    else if (first == '0' && (at(p + 1) == 'x' || at(p + 1) == 'X'))
        digits = p + 2;
    if (digits != nullptr) {
        int d = HexDigit(at(digits));
        if (d < 0)
            Fail(text);
        std::uint32_t value = 0;
        for (; d >= 0; d = HexDigit(at(++digits))) {
            if ((value >> 28) != 0)
                Fail(text);
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        if (at(digits) != '\0')
            Fail(text);
        return static_cast<std::int32_t>(value);
    }

    bool negative = false;
    if (first == '+' || first == '-') {
        negative = first == '-';
        ++p;
    }
    // Accumulate the magnitude in 64 bits; the limit is 2^31 for negatives,
    // 2^31-1 otherwise, and checking it at every digit keeps the sum small.
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t value = 0;
    const char* q = p;
    for (unsigned d; (d = static_cast<unsigned char>(at(q)) - unsigned{'0'}) <= 9; ++q) {
        value = value * 10 + d;
        if (value > limit)
            Fail(text);
    }
    if (q == p || at(q) != '\0')
        Fail(text);
    const auto magnitude = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

std::string IntToStr(std::int32_t value) {
    char buffer[12];
    char* end = buffer + sizeof buffer;
    char* p = end;
    const bool negative = value < 0;
    auto magnitude =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    return std::string(p, end);
}
