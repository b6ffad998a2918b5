// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The game's random generator: a 32-bit linear congruential generator.
#pragma once

#include <cstdint>

// The generator's state; every draw advances it. Tests set it to make the
// draws known.
extern std::uint32_t RandSeed;

// One draw over n: advances RandSeed := RandSeed * 134775813 + 1 (mod 2^32)
// and returns the upper 32 bits of the 64-bit product RandSeed * n, both
// unsigned 32-bit, read as signed. For n >= 1 that is 0 .. n-1, for n = 0
// it is 0, and for a negative n the unsigned result of 0 .. 2^32+n-1, read as
// signed.
inline std::int32_t Random(std::int32_t n) {
    RandSeed = RandSeed * 134775813u + 1u;
    const std::uint64_t product =
        static_cast<std::uint64_t>(RandSeed) * static_cast<std::uint32_t>(n);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(product >> 32));
}

// Seeds the generator from the UTC time of day in milliseconds:
// ((hour * 60 + minute) * 60 + second) * 1000 + millisecond.
void Randomize();
