// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The palette the program's windows are drawn in.
#include "Palette.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPalette>

using namespace std::string_literals;

namespace {

using qttest::U;

[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "test_palette", .forms = false});

// The program's palette is Qt's own light one, as this test program has it on
// the offscreen platform, which loads no desktop theme; and it sets every
// colour, so that a theme has none to fill in.
TEST(LightPalette, IsQtsOwnPaletteWithoutATheme) {
    const QPalette light = LightPalette();
    const QPalette qt = QApplication::palette();
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            EXPECT_EQ(light.brush(g, r), qt.brush(g, r)) << "group " << group << " role " << role;
            // No colour stands for NoRole; Qt 6.8 keeps no brush set on it.
            if (r != QPalette::NoRole) {
                EXPECT_TRUE(light.isBrushSet(g, r)) << "group " << group << " role " << role;
            }
        }
    EXPECT_EQ(light.color(QPalette::Button), QColor(0xef, 0xef, 0xef));
    EXPECT_EQ(light.color(QPalette::Window), QColor(0xef, 0xef, 0xef));
}

} // namespace
