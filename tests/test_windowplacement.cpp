// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Where windows go on the screen.
#include "QtTestSupport.h"
#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include <vector>

using namespace std::string_literals;

namespace {

using qttest::U;

[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "test_windowplacement", .forms = false});

// A window stands where it is asked to when it fits the available area; else
// it moves up and left just enough, and never above or left of the area.
TEST(KeptOnScreen, MovesUpAndLeftJustEnoughAndNeverPastTheAreasCorner) {
    struct Case {
        const char* name;
        QRect frame, area;
        QPoint expected;
    };
    const QRect screen(0, 0, 1093, 614); // 1366 x 768 at 125 %
    const std::vector<Case> cases = {
        {"fits", {369, 286, 313, 300}, screen, {369, 286}},
        {"past the bottom", {369, 286, 313, 379}, screen, {369, 235}},
        {"past the right", {900, 100, 313, 379}, screen, {780, 100}},
        {"past both", {369, 286, 313, 379}, {0, 0, 640, 512}, {327, 133}},
        {"taller than the area", {369, 286, 313, 700}, screen, {369, 0}},
        {"larger than the area", {369, 286, 2000, 2000}, screen, {0, 0}},
        {"below a panel", {369, 5, 313, 379}, {0, 30, 1093, 584}, {369, 30}},
        {"beside a panel on the left", {10, 100, 313, 379}, {48, 0, 1045, 614}, {48, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeptOnScreen(c.frame, c.area), c.expected) << c.name;
}

} // namespace
