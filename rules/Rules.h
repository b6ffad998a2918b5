// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The slot machine: the game variables, the stake conversion and the throw.
// Pure game logic: no window, no files.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The game variables. Signed 32-bit with wrapping arithmetic; Coins, Takings
// and Spread hold 0 until start-up sets them, the other three are set by each
// throw before anything reads them.
extern std::int32_t Coins;       // the player's coins, 5 rubles each
extern std::int32_t Takings;     // the machine's running net takings in coins
extern std::int32_t Spread;      // the range of the random offset
extern std::int32_t SymbolIndex; // the symbol draw of the latest throw, 0..8
extern std::int32_t Symbol;      // the symbol value of the latest throw
extern std::int32_t ShownNumber; // Symbol plus the offset: the number on the reel

inline constexpr std::int32_t RublesPerCoin = 5;
inline constexpr std::int32_t MaxStakeCoins = 50;

// The symbol draw (0..8) to the symbol value; 222 stands twice.
inline constexpr std::array<std::int32_t, 9> SymbolTable = {111, 222, 333, 444, 555,
                                                            666, 777, 888, 222};

// One row of the payout board: the shown number that pays, the coins won,
// how the spread moves (set to SpreadValue, or SpreadValue added), the message.
struct PayoutRow {
    std::int32_t Number;
    std::int32_t Win;
    bool SetsSpread;
    std::int32_t SpreadValue;
    std::string_view Message;
};

inline constexpr std::array<PayoutRow, 8> PayoutTable = {{
    {111, 1, true, 20, "Ты выйграл 1 монету!"},
    {222, 2, false, 5, "Ты выйграл 2 монеты!"},
    {333, 5, false, 15, "Ты выйграл 5 монет!"},
    {444, 10, false, 20, "Ты выйграл 10 монет!"},
    {555, 15, false, 25, "Ты выйграл 15 монет!"},
    {666, 20, false, 30, "Ты выйграл 20 монет!"},
    {777, 30, false, 35, "Ты выйграл 30 монет!"},
    {888, 40, false, 40, "Ты выйграл 40 монет!"},
}};

inline constexpr std::string_view NoWinMessage = "Ты ничего не выйграл!";
inline constexpr std::string_view NoCoinsMessage = "У вас нет монет!";

// What one throw yields besides the game variables.
struct SpinResult {
    std::string_view Message; // the status message (UTF-8, static storage)
    bool Ended;               // play has ended: the throw left exactly 0 coins
};

// Turns the answer to the stake question (rubles) into Coins: the answer's
// integer value divided by 5 and rounded to the nearest whole number, at most
// 50. A text that is not an integer raises EConvertError and leaves Coins.
void StakeToCoins(std::string_view answer);

// One throw on the game variables. Cannot fail.
SpinResult Spin();
