// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// A program that never shows the window it is started for, for the tests of
// the desktop library. It shows a window titled "Ещё одно окно", filled with
// magenta (#FF00FF), writes the lines "start-up line 1" to "start-up line 50"
// on its standard error, and then, before it would show its own window
// "Окно, которого нет", opens the FIFO named on its command line for reading,
// where it waits until something opens the FIFO for writing.
//
//     stuck_window FIFO
#include <QApplication>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: stuck_window FIFO\n");
        return 2;
    }

    QWidget other;
    other.setWindowTitle(QStringLiteral("Ещё одно окно"));
    other.resize(200, 120);
    QPalette palette = other.palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 255));
    other.setPalette(palette);
    other.setAutoFillBackground(true);
    other.show();
    if (!QTest::qWaitForWindowExposed(&other))
        return 1;
    QTest::qWait(200); // painted and sent to the server before the wait below

    for (int line = 1; line <= 50; ++line)
        std::fprintf(stderr, "start-up line %d\n", line);
    std::fflush(stderr);

    const int fifo = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fifo >= 0)
        close(fifo);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Окно, которого нет"));
    window.show();
    return QApplication::exec();
}
