// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The yardstick for the game's start-up: a Qt Widgets program that shows the
// same stake dialog and nothing else.
#include "InputBox.h"
#include "Titles.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    InputBox(StakeTitle, StakePrompt, "100");
    return 0;
}
