// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "ApplicationSetup.h"

#include "Accessibility.h"
#include "Fonts.h"
#include "Palette.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <array>

namespace {

// The classes a desktop theme may give palettes of their own (Qt's widget
// palettes, QApplication::palette(className)).
constexpr std::array<const char*, 15> ThemedClasses = {
    "QToolButton",      "QAbstractButton", "QCheckBox",
    "QRadioButton",     "QHeaderView",     "QAbstractItemView",
    "QMessageBoxLabel", "QTabBar",         "QLabel",
    "QGroupBox",        "QMenu",           "QMenuBar",
    "QTextEdit",        "QTextControl",    "QLineEdit"};

} // namespace

void InitializeForms() {
    SubstituteFonts();
    InstallAccessibleInterfaces();
    // Sunken client edges, raised buttons: the look the layouts are drawn for.
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(classic);
    // The layouts fix some colours and leave the rest to the palette; they are
    // drawn for the light one, whatever the desktop's theme.
    const QPalette light = LightPalette();
    QApplication::setPalette(light);
    for (const char* className : ThemedClasses)
        QApplication::setPalette(light, className);
}
