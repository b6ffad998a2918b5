// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The palette the program's windows are drawn in.
#pragma once

#include <QPalette>

// Qt's own light palette, the one its windows have when no desktop theme is
// loaded (window and button faces #efefef, black text, white fields), with
// every colour role set.
QPalette LightPalette();
