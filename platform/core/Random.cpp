// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Random.h"

#include <ctime>

std::uint32_t RandSeed = 0;

void Randomize() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // A clock set before 1970 gives a negative remainder; adding a day turns -1 into 86399.
    const auto secondOfDay = static_cast<std::uint32_t>((now.tv_sec % 86400 + 86400) % 86400);
    const auto millisecond = static_cast<std::uint32_t>(now.tv_nsec / 1000000);
    // At most 86399999, so the sum cannot wrap.
    RandSeed = secondOfDay * 1000u + millisecond;
}
