// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Font families the layouts ask for by name, and what stands in for them.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

// The families tried, in order, for a family the layouts name, when that
// family itself is not installed. Each has the Cyrillic letters the program's
// texts need.
QStringList FontSubstitutes(const QString& family);

// Registers, for every family the layouts name that is not installed, the
// installed substitutes with Cyrillic letters. Must run after the
// QApplication exists and before any widget creates its font.
void SubstituteFonts();

// The font to draw a control's texts in so that they fit its box (`fits`
// tells): `design` when the face it comes out in fits; else the first of its
// family's installed substitutes that fits at the designed size; else the face
// `design` comes out in, at the largest pixel size that fits.
QFont FittingFont(const QFont& design, const std::function<bool(const QFont&)>& fits);
