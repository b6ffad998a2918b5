// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Fuzzes the integer text conversion against a plain reading of its grammar.
#include "Exceptions.h"
#include "IntText.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The grammar read the simplest way: strip spaces, pick the form, and let a
// 64-bit accumulator with a digit count say whether the value fits.
std::optional<std::int64_t> Reference(std::string_view text) {
    // The text ends at its first NUL; without one, find returns npos and substr keeps everything.
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // No sign may precede a prefix: "-$10" falls through to the decimal form and fails at "$".
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.substr(0, prefix.size()) == prefix) {
            std::string_view digits = text.substr(prefix.size());
            if (digits.empty())
                return std::nullopt;
            std::uint64_t v = 0;
            for (char c : digits) {
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    return std::nullopt;
                v = v * 16 + static_cast<std::uint64_t>(d);
                // Checked after each digit, so v stays far below 64-bit overflow, while leading
                // zeros cost nothing.
                if (v > 0xFFFFFFFFull)
                    return std::nullopt;
            }
            // Hexadecimal covers all 32 bits and wraps to signed: "$FFFFFFFF" is -1 and
            // "$80000000" is -2147483648.
            return static_cast<std::int64_t>(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
        }
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        // One more than the largest positive value, because the sign is not applied yet. The range
        // check below then accepts "-2147483648" and refuses "2147483648".
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v < -2147483648LL || v > 2147483647LL)
        return std::nullopt;
    return v;
}

} // namespace

// An abort reports a disagreement to the fuzzer. Exceptions other than EConvertError are not
// caught and end the run too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int64_t> expected = Reference(text);
    try {
        const std::int32_t value = StrToInt(text);
        if (!expected || *expected != value)
            std::abort();
        // If this second conversion throws, the handler below aborts as well, since `expected`
        // holds a value.
        if (StrToInt(IntToStr(value)) != value)
            std::abort();
    } catch (const EConvertError& e) {
        if (expected)
            std::abort();
        // The message quotes the text up to its first NUL, with leading spaces kept.
        const std::string quoted(text.substr(0, text.find('\0')));
        if (e.Message() != "'" + quoted + "' is not a valid integer value")
            std::abort();
    }
    return 0;
}
