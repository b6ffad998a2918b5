// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Exceptions.h"
#include "Random.h"
#include "Rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::int32_t IntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t IntMin = std::numeric_limits<std::int32_t>::min();

constexpr std::uint32_t Multiplier = 134775813u;

// The multiplicative inverse of the generator's multiplier modulo 2^32.
constexpr std::uint32_t InverseMultiplier() {
    std::uint32_t x = Multiplier; // correct to 3 bits; each step doubles them
    for (int i = 0; i < 5; ++i)
        x *= 2u - Multiplier * x;
    return x;
}
static_assert(Multiplier * InverseMultiplier() == 1u);

// The state that the generator must hold so that its next state is `next`.
constexpr std::uint32_t StateBefore(std::uint32_t next) {
    return (next - 1u) * InverseMultiplier();
}

std::int32_t DrawFrom(std::uint32_t state, std::int32_t n) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(state) * static_cast<std::uint32_t>(n)) >> 32));
}

// A seed whose next two draws are the symbol draw `symbolIndex` over 9 and an
// offset over `range` that satisfies `wanted`.
std::uint32_t SeedFor(std::int32_t symbolIndex, std::int32_t range,
                      const std::function<bool(std::int32_t)>& wanted) {
    // The smallest first state whose draw over 9 is symbolIndex.
    std::uint64_t first = ((static_cast<std::uint64_t>(symbolIndex) << 32) + 8) / 9;
    for (; DrawFrom(static_cast<std::uint32_t>(first), 9) == symbolIndex; ++first) {
        const std::uint32_t second = static_cast<std::uint32_t>(first) * Multiplier + 1u;
        if (wanted(DrawFrom(second, range)))
            return StateBefore(static_cast<std::uint32_t>(first));
    }
    ADD_FAILURE() << "no seed for symbol draw " << symbolIndex;
    return 0;
}

std::uint32_t SeedFor(std::int32_t symbolIndex, std::int32_t range, std::int32_t offset) {
    return SeedFor(symbolIndex, range, [offset](std::int32_t o) { return o == offset; });
}

struct Game {
    std::int32_t coins, takings, spread;
};

void SetGame(const Game& g) {
    Coins = g.coins;
    Takings = g.takings;
    Spread = g.spread;
}

TEST(SeedFor, ProducesTheAskedDraws) {
    RandSeed = SeedFor(5, 19, 7);
    EXPECT_EQ(Random(9), 5);
    EXPECT_EQ(Random(19), 7);
}

// ---------------------------------------------------------------------------
// The stake conversion.

struct Stake {
    std::string answer;
    std::int32_t coins;
};

void PrintTo(const Stake& s, std::ostream* os) {
    *os << '"' << s.answer << '"';
}

class StakeToCoinsCases : public testing::TestWithParam<Stake> {};

TEST_P(StakeToCoinsCases, RoundsToNearestAndCapsAtFifty) {
    Coins = 12345;
    StakeToCoins(GetParam().answer);
    EXPECT_EQ(Coins, GetParam().coins) << "answer " << GetParam().answer;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StakeToCoinsCases,
    testing::Values(Stake{"100", 20}, Stake{"250", 50}, Stake{"252", 50}, Stake{"253", 50},
                    Stake{"1000", 50}, Stake{"12", 2}, Stake{"13", 3}, Stake{"2", 0}, Stake{"1", 0},
                    Stake{"0", 0}, Stake{"-7", -1}, Stake{"-8", -2}, Stake{"-2", 0},
                    Stake{"-3", -1}, Stake{"247", 49}, Stake{"248", 50}, Stake{" $14", 4},
                    Stake{"2147483647", 50}, Stake{"-2147483648", -429496730}));

TEST(StakeToCoins, FailingAnswerLeavesCoins) {
    for (const char* answer : {"", "сто", "100 ", "1e2", "250руб"}) {
        Coins = 17;
        try {
            StakeToCoins(answer);
            ADD_FAILURE() << "accepted " << answer;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + answer + "' is not a valid integer value");
        }
        EXPECT_EQ(Coins, 17);
    }
}

// ---------------------------------------------------------------------------
// The throw.

struct Throw {
    const char* name;
    Game before;
    std::int32_t symbolIndex;
    // The offset drawn over the lowered spread: exact, or "any" losing one.
    std::optional<std::int32_t> offset;
    std::int32_t shown; // expected ShownNumber; ignored when offset is unset
    Game after;
    std::string_view message;
    bool ended;
    // For ranges too wide to search: the generator state right after the
    // symbol draw, from which the seed is worked back.
    std::optional<std::uint32_t> secondState = std::nullopt;
};

std::string CaseName(const testing::TestParamInfo<Throw>& info) {
    return info.param.name;
}
void PrintTo(const Throw& t, std::ostream* os) {
    *os << t.name;
}

class SpinCases : public testing::TestWithParam<Throw> {};

TEST_P(SpinCases, MovesTheGameVariables) {
    const Throw& t = GetParam();
    SetGame(t.before);
    const std::int32_t range =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(t.before.spread) - 1u);
    if (t.secondState)
        RandSeed = StateBefore(StateBefore(*t.secondState));
    else if (t.offset)
        RandSeed = SeedFor(t.symbolIndex, range, *t.offset);
    else { // any offset that misses every winning number
        RandSeed = SeedFor(t.symbolIndex, range, [&](std::int32_t o) {
            const auto shown =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(SymbolTable[t.symbolIndex]) +
                                          static_cast<std::uint32_t>(o));
            return shown % 111 != 0 || shown < 111 || shown > 888;
        });
    }

    const std::uint32_t seed = RandSeed;
    const SpinResult r = Spin();

    // Exactly two draws: the state has moved on twice.
    EXPECT_EQ(RandSeed, (seed * Multiplier + 1u) * Multiplier + 1u);

    EXPECT_EQ(SymbolIndex, t.symbolIndex);
    EXPECT_EQ(Symbol, SymbolTable[t.symbolIndex]);
    if (t.offset) {
        EXPECT_EQ(ShownNumber, t.shown);
    }
    EXPECT_EQ(Coins, t.after.coins);
    EXPECT_EQ(Takings, t.after.takings);
    EXPECT_EQ(Spread, t.after.spread);
    EXPECT_EQ(r.Message, t.message);
    EXPECT_EQ(r.Ended, t.ended);
}

constexpr std::string_view Won1 = "Ты выйграл 1 монету!";
constexpr std::string_view Won2 = "Ты выйграл 2 монеты!";
constexpr std::string_view Won5 = "Ты выйграл 5 монет!";
constexpr std::string_view Won10 = "Ты выйграл 10 монет!";
constexpr std::string_view Won15 = "Ты выйграл 15 монет!";
constexpr std::string_view Won20 = "Ты выйграл 20 монет!";
constexpr std::string_view Won30 = "Ты выйграл 30 монет!";
constexpr std::string_view Won40 = "Ты выйграл 40 монет!";
constexpr std::string_view Lost = "Ты ничего не выйграл!";
constexpr std::string_view NoCoins = "У вас нет монет!";

INSTANTIATE_TEST_SUITE_P(
    Payouts, SpinCases,
    testing::Values(
        // Every row of the payout board, from coins 10, takings 5, spread 20.
        Throw{"Row111SetsSpreadTo20", {10, 5, 20}, 0, 0, 111, {10, 5, 20}, Won1, false},
        Throw{"Row222", {10, 5, 20}, 1, 0, 222, {11, 4, 24}, Won2, false},
        Throw{"Row222SecondSymbol", {10, 5, 20}, 8, 0, 222, {11, 4, 24}, Won2, false},
        Throw{"Row333", {10, 5, 20}, 2, 0, 333, {14, 1, 34}, Won5, false},
        Throw{"Row444", {10, 5, 20}, 3, 0, 444, {19, -4, 39}, Won10, false},
        Throw{"Row555", {10, 5, 20}, 4, 0, 555, {24, -9, 44}, Won15, false},
        Throw{"Row666", {10, 5, 20}, 5, 0, 666, {29, -14, 49}, Won20, false},
        Throw{"Row777", {10, 5, 20}, 6, 0, 777, {39, -24, 54}, Won30, false},
        Throw{"Row888", {10, 5, 20}, 7, 0, 888, {49, -34, 59}, Won40, false},
        Throw{"Row111FromAHighSpread", {10, 5, 300}, 0, 0, 111, {10, 5, 20}, Won1, false},
        // The payout follows the shown number, not the symbol.
        Throw{"OffsetTurns111Into222", {10, 5, 200}, 0, 111, 222, {11, 4, 204}, Won2, false},
        Throw{"OffsetTurns333Into777", {10, 5, 500}, 2, 444, 777, {39, -24, 534}, Won30, false},
        Throw{"NearMiss", {10, 5, 20}, 0, 1, 112, {9, 6, 19}, Lost, false},
        Throw{"LargestOffsetAtSpread20", {10, 5, 20}, 6, 18, 795, {9, 6, 19}, Lost, false}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    SpreadMoves, SpinCases,
    testing::Values(
        // At spread 1 or 2 the offset is always 0, so the throw pays.
        Throw{"Spread1Pays111", {10, 5, 1}, 0, 0, 111, {10, 5, 20}, Won1, false},
        Throw{"Spread1Pays333", {10, 5, 1}, 2, 0, 333, {14, 1, 15}, Won5, false},
        Throw{"Spread1Pays222", {10, 5, 1}, 8, 0, 222, {11, 4, 5}, Won2, false},
        Throw{"Spread2Pays888", {10, 5, 2}, 7, 0, 888, {49, -34, 41}, Won40, false},
        // A win that brings a negative spread to exactly 0 lifts it to 1.
        // State 0 after the symbol draw gives symbol 222 and offset 0.
        Throw{"ZeroLiftedToOne", {10, 5, -4}, 1, 0, 222, {11, 4, 1}, Won2, false, 0u},
        // Negative spreads stay as they are and keep falling.
        Throw{"ZeroFallsNegative", {10, 5, 0}, 0, std::nullopt, 0, {9, 6, -1}, Lost, false},
        Throw{"NegativeKept", {10, 5, -3}, 4, std::nullopt, 0, {9, 6, -4}, Lost, false}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    EndOfPlay, SpinCases,
    testing::Values(
        Throw{"LastCoinLost", {1, 5, 20}, 3, 5, 449, {0, 6, 19}, NoCoins, true},
        // The end-of-play message replaces the win message.
        Throw{"WinToExactlyZero", {0, 5, 20}, 0, 0, 111, {0, 5, 20}, NoCoins, true},
        Throw{"PlayGoesOnAtMinusOne", {0, 5, 20}, 5, 3, 669, {-1, 6, 19}, Lost, false},
        Throw{"NegativeBalanceWinsBackToZero", {-1, 5, 20}, 1, 0, 222, {0, 4, 24}, NoCoins, true},
        Throw{"NegativeBalanceGoesOn", {-5, 5, 20}, 1, 0, 222, {-4, 4, 24}, Won2, false}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Wrapping, SpinCases,
    testing::Values(
        Throw{"CoinsBelowMin", {IntMin, 5, 20}, 0, 2, 113, {IntMax, 6, 19}, Lost, false},
        Throw{"CoinsAboveMax", {IntMax, 5, 20}, 7, 0, 888, {IntMin + 38, -34, 59}, Won40, false},
        Throw{"TakingsAboveMax", {10, IntMax, 20}, 0, 2, 113, {9, IntMin, 19}, Lost, false},
        Throw{"TakingsBelowMin", {10, IntMin, 20}, 7, 0, 888, {49, IntMax - 38, 59}, Won40, false},
        // The lowered spread wraps from the bottom to the top of the range:
        // state 3 gives symbol 777 and (3 * (2^31 - 1)) >> 32 = 1.
        Throw{"SpreadBelowMin", {10, 5, IntMin}, 6, 1, 778, {9, 6, IntMax}, Lost, false, 3u},
        // A win on top of a huge spread wraps it to a negative one: state 2
        // gives symbol 888 and (2 * (2^31 - 2)) >> 32 = 0.
        Throw{
            "SpreadAboveMax", {10, 5, IntMax}, 7, 0, 888, {49, -34, IntMin + 38}, Won40, false, 2u},
        // The shown number itself wraps: from spread 0 the range is -1, and
        // state 2^31 gives symbol 666 with the offset 2^31 - 1.
        Throw{"ShownNumberWraps",
              {10, 5, 0},
              5,
              IntMax,
              IntMin + 665,
              {9, 6, -1},
              Lost,
              false,
              0x80000000u}),
    CaseName);

} // namespace
