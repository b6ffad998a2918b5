// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Font families the layouts ask for by name, and what stands in for them.
#pragma once

#include <QString>
#include <QStringList>

// The families tried, in order, for a family the layouts name, when that
// family itself is not installed. Each has the Cyrillic letters the program's
// texts need.
QStringList FontSubstitutes(const QString& family);

// Registers, for every family the layouts name that is not installed, the
// installed substitutes with Cyrillic letters. Must run after the
// QApplication exists and before any widget creates its font.
void SubstituteFonts();
