// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Rules.h"

#include "IntText.h"
#include "Random.h"

static_assert(
    [] {
        for (std::size_t i = 0; i < PayoutTable.size(); ++i)
            if (PayoutTable[i].Number != static_cast<std::int32_t>(111 * (i + 1)))
                return false;
        return true;
    }(),
    "payout rows must stand in the order 111, 222, ... 888");

std::int32_t Coins = 0;
std::int32_t Takings = 0;
std::int32_t Spread = 0;
std::int32_t SymbolIndex = 0;
std::int32_t Symbol = 0;
std::int32_t ShownNumber = 0;

namespace {

// Signed 32-bit addition that wraps instead of overflowing.
constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The winning numbers are 111, 222, ... 888, so the row is found by
// arithmetic; the check against the row's own number keeps the table the
// one authority on what pays.
const PayoutRow* FindPayout(std::int32_t shown) {
    const auto k = static_cast<std::uint32_t>(shown) / 111u;
    if (k == 0 || k > PayoutTable.size())
        return nullptr;
    const PayoutRow& row = PayoutTable[k - 1];
    return row.Number == shown ? &row : nullptr;
}

} // namespace

void StakeToCoins(std::string_view answer) {
    const std::int32_t rubles = StrToInt(answer);
    // Round to nearest; a fifth never ends in exactly one half.
    std::int32_t coins = rubles / RublesPerCoin;
    const std::int32_t remainder = rubles % RublesPerCoin;
    if (remainder >= 3)
        ++coins;
    else if (remainder <= -3)
        --coins;
    Coins = coins > MaxStakeCoins ? MaxStakeCoins : coins;
}

SpinResult Spin() {
    Takings = WrapAdd(Takings, 1);
    Coins = WrapSub(Coins, 1);
    SymbolIndex = Random(static_cast<std::int32_t>(SymbolTable.size()));
    Symbol = SymbolTable[static_cast<std::size_t>(SymbolIndex)];
    Spread = WrapSub(Spread, 1);
    ShownNumber = WrapAdd(Symbol, Random(Spread));

    SpinResult result{NoWinMessage, false};
    if (const PayoutRow* row = FindPayout(ShownNumber)) {
        Coins = WrapAdd(Coins, row->Win);
        Takings = WrapSub(Takings, row->Win);
        Spread = row->SetsSpread ? row->SpreadValue : WrapAdd(Spread, row->SpreadValue);
        result.Message = row->Message;
    }
    if (Spread == 0)
        Spread = 1;
    if (Coins == 0)
        result = {NoCoinsMessage, true};
    return result;
}
