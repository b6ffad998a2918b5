// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The launcher's message program: shows one message in the game's error box,
// for a launcher started from the menu, where no terminal shows what it
// prints. Usage: tambrel-message MESSAGE (UTF-8). Exits 0 once the box is
// dismissed; 1 when no display can be reached (saying so in one line on
// standard error, which the launcher drops: it has printed its reason) or
// when it is not given exactly one message.
#include "../ui/Tambrel.xpm" // the window picture alone, not the window
#include "ApplicationTitle.h"
#include "Display.h"
#include "EventBoundary.h"

#include <QApplication>
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: tambrel-message MESSAGE\n", stderr);
        return 1;
    }
    const std::string message = argv[1];
    DisplayChoice display = ChooseDisplay("tambrel-message");
    if (!display.Found())
        return 1;
    // Qt reads no option from the message: it sees the program's name alone.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    display.Release();
    // The box is the game's: its title, its icon, its desktop entry.
    QCoreApplication::setApplicationName(QStringLiteral("Tambrel"));
    InitApplicationDesktop("org.tambrel.tambrel", Tambrel_xpm);
    ShowErrorBox(message);
    return 0;
}
