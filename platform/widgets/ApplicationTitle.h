// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The application's title, which names the program on the desktop and heads
// the error box, and the other names and picture the desktop knows it by.
#pragma once

#include <QString>

// The title that names the program: the program file's name without its
// folder and without everything from its first ".", every character after
// the first lower-cased by Unicode rules ("/usr/bin/TAMBREL.bin" gives
// "Tambrel"). Leading dots mark a hidden file on this system and are not
// taken as the start of an extension: ".tambrel.bin" gives "tambrel".
QString ApplicationTitle(const QString& programPath);

// Sets the application's name to ApplicationTitle of the program's file. Call
// it once after the QApplication is created and before the first window is
// created: the window system reads the name as the windows' class then.
void InitApplicationTitle();

// Names the program to the desktop besides its title. desktopFileName is the
// name of its desktop entry without ".desktop", by which docks and Wayland
// compositors find its menu entry and icon. iconXpm, an XPM picture compiled
// into the program, becomes the icon of every window that sets none of its
// own, the input dialog and the error box among them; reading it loads no
// image plugin. Call once, after the QApplication is created and before the
// first window is created.
void InitApplicationDesktop(const char* desktopFileName, const char* const iconXpm[]);
