// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The launcher's message program: shows one message in the game's error box,
// for a launcher started from the menu, where no terminal shows what it
// prints. Usage: tambrel-message MESSAGE [PATH]. MESSAGE is the launcher's
// own text, in UTF-8; PATH, a file name the message is about, follows it
// after a blank, decoded on its own as the box decodes any bytes from the
// system (TextConversion.h), so that a name that is not UTF-8 garbles
// neither itself nor the message. Exits 0 once the box is dismissed; 1 when
// no display can be reached (saying so in one line on standard error, which
// the launcher drops: it has printed its reason) or when it is given no
// message or more than a message and a path.
#include "../ui/Tambrel.xpm" // the window picture alone, not the window
#include "ApplicationTitle.h"
#include "Display.h"
#include "EventBoundary.h"
#include "TextConversion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: tambrel-message MESSAGE [PATH]\n", stderr);
        return 1;
    }
    // Each piece decoded by its own rule, then the whole as the UTF-8 that
    // the box decodes as it is.
    QString text = Utf8ToQString(argv[1]);
    if (argc == 3)
        text += QLatin1Char(' ') + DecodeMessage(argv[2]);
    const std::string message = QStringToUtf8(text);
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
