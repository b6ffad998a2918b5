// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Setting up the application for the program's windows.
#pragma once

// Prepares the application for its forms: the classic three-dimensional look
// of the controls, Qt's own light palette whatever the desktop's theme (for
// every window of the program: the forms, the input dialog, the error box),
// and the substitutes for font families that are not installed (Fonts.h).
// Call once, after the QApplication exists and before the first widget is
// created.
void InitializeForms();
