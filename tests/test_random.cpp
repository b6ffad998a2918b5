// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

// Known answers worked out by hand from the formula, starting each draw from
// the state 0x12345678: the next state is 0x12345678 * 134775813 + 1 mod 2^32
// = 0xCB5B9059 = 3411775577, and a draw over n is (3411775577 * n) >> 32.
struct KnownDraw {
    std::int32_t n;
    std::int32_t expected;
};

void PrintTo(const KnownDraw& d, std::ostream* os) {
    *os << "n=" << d.n;
}

class RandomKnownAnswer : public testing::TestWithParam<KnownDraw> {};

TEST_P(RandomKnownAnswer, FromAFixedState) {
    RandSeed = 0x12345678u;
    EXPECT_EQ(Random(GetParam().n), GetParam().expected);
    EXPECT_EQ(RandSeed, 0xCB5B9059u);
}

INSTANTIATE_TEST_SUITE_P(
    Formula, RandomKnownAnswer,
    testing::Values(KnownDraw{0, 0},                          // n = 0 always gives 0
                    KnownDraw{1, 0}, KnownDraw{9, 7},         // 30705980193 >> 32 = 7
                    KnownDraw{2147483647, 1705887787},        // just under 3411775577 / 2
                    KnownDraw{-1, -883191720},                // 3411775577 - 1, read as signed
                    KnownDraw{-20, -883191735},               // (2^32 - 20) * s >> 32 = s - 16 - 1
                    KnownDraw{-2147483647 - 1, 1705887788})); // 2^31 * s >> 32 = s / 2

TEST(Random, SequenceFromZero) {
    // 0 -> 1 -> 134775814 -> ... ; draws over 9: 0, 0, 7, 1, 2.
    RandSeed = 0;
    const std::int32_t expected[] = {0, 0, 7, 1, 2};
    for (const std::int32_t e : expected)
        EXPECT_EQ(Random(9), e);
    EXPECT_EQ(RandSeed, 0x45DE2B0Du);
}

TEST(Random, StaysInRange) {
    RandSeed = 42;
    for (int i = 0; i < 100000; ++i) {
        const std::int32_t v = Random(9);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 9);
    }
}

std::uint32_t MillisecondOfDayUtc() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint32_t>(now.tv_sec % 86400) * 1000u +
           static_cast<std::uint32_t>(now.tv_nsec / 1000000);
}

TEST(Randomize, SeedsFromTheUtcTimeOfDayInMilliseconds) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::uint32_t before = MillisecondOfDayUtc();
        Randomize();
        const std::uint32_t seeded = RandSeed;
        const std::uint32_t after = MillisecondOfDayUtc();
        if (after < before)
            continue; // midnight passed in between
        EXPECT_GE(seeded, before);
        EXPECT_LE(seeded, after);
        EXPECT_LT(seeded, 86400000u);
        return;
    }
    FAIL() << "clock kept passing midnight";
}

} // namespace
