// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Integer text: the only way the program turns text into numbers and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Converts an integer text to a signed 32-bit value. Accepted: any number of
// leading spaces (only ' '), then either an optional '+' or '-' directly
// followed by decimal digits within the signed 32-bit range, or one of the
// prefixes "$", "x", "X", "0x", "0X" directly followed by hexadecimal digits
// whose value fits in 32 bits (taken as a bit pattern, so "$FFFFFFFF" is -1).
// Nothing may follow the number; the text ends at its first NUL.
// Anything else raises EConvertError("'<text>' is not a valid integer value").
std::int32_t StrToInt(std::string_view text);

// Decimal digits without leading zeros, '-' before negative numbers.
std::string IntToStr(std::int32_t value);
