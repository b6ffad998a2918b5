// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Where windows go on the screen, and dialogs readied for showing.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

// The top-left corner for a window whose outer box (frame included) is
// `frame`, so that it lies wholly inside `area`: its own place when it fits
// there; else moved up and left just enough, but never above or left of the
// area's top-left corner.
QPoint KeptOnScreen(const QRect& frame, const QRect& area);

// Readies a dialog for showing: a title bar with the system menu and the
// close button but neither minimise nor maximise, and at least as wide as its
// title needs in a window manager's title bar (TitleBarWidth). Call it once
// its title and its layout are in place, before it is shown.
void PrepareDialog(QDialog& dialog);

// Centres a window on its screen's available area, kept inside it
// (KeptOnScreen).
void CentreOnScreen(QWidget& window);

// The width a window needs for its title bar to show `title` whole: the
// title in the desktop's title font (bold, at least 10 points, the size window
// managers commonly draw titles at), and room for the window's icon and the
// three title bar buttons.
int TitleBarWidth(const QString& title);
