// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The program's entry: the application object, the main window, the message
// loop. The generator is seeded when Unit1 is initialised, before main runs.
#include "ApplicationSetup.h"
#include "ApplicationTitle.h"
#include "Display.h"
#include "Tambrel.xpm"
#include "Unit1.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    // Qt ends the program if it cannot open its display: without one, say so
    // and end here.
    DisplayChoice display = ChooseDisplay("Tambrel");
    if (!display.Found())
        return 1;
    QApplication application(argc, argv);
    display.Release(); // Qt holds a connection of its own now
    // The application's title names the program on the desktop and heads the
    // error box; the desktop entry gives it its icon under Wayland too, and
    // the window's own picture is every window's icon, the stake dialog's and
    // the error box's included.
    InitApplicationTitle();
    InitApplicationDesktop("org.tambrel.tambrel", Tambrel_xpm);
    InitializeForms();

    // Creating the window runs its start-up handler before it is shown.
    auto form = std::make_unique<Tchis>();
    chis = form.get();
    form->show();
    const int exitCode = QApplication::exec();
    chis = nullptr;
    return exitCode;
}
