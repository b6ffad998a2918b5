// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The texts the game's windows are titled with, as the design gives them,
// and the stake dialog's prompt. The main window's title is a text of the
// design, not the program's version (the top CMakeLists.txt's
// project(VERSION)): the two are written apart, and may part. Read by the
// tests and benchmarks too (tests/values.sh for the shell tests).
#pragma once

// The main window's title.
inline constexpr const char* WindowTitle = "Tambrel v1.2";

// The stake dialog's title and prompt.
inline constexpr const char* StakeTitle = "Добро пожаловать!";
inline constexpr const char* StakePrompt = "Введите вашу сумму в руб.(max 250)";
