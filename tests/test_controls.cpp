// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The controls: the edit box's text and the button's focus.
#include "Controls.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <vector>

using namespace std::string_literals;

namespace {

using qttest::U;

[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "test_controls", .forms = false});

// Every text set shows from its start, the same text set again included: the
// cursor goes back to 0 from wherever the player left it.
TEST(TEditText, SettingATextPutsTheCursorAtTheStart) {
    struct Case {
        const char* name;
        QString before, after;
    };
    const std::vector<Case> cases = {
        {"the same text again", U("1234567890"), U("1234567890")},
        {"a longer text", U("12345"), U("123456789012345678901234567890")},
        {"a shorter text", U("1234567890"), U("12")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEdit edit;
        edit.resize(30, 20);
        edit.setText(c.before);
        edit.setCursorPosition(4); // where the player left it
        edit.setText(c.after);
        EXPECT_EQ(edit.text(), c.after);
        EXPECT_EQ(edit.cursorPosition(), 0);
    }
}

void Activate(QWidget& window) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Disabling the button that holds its window's focus leaves the focus with
// the window, whether the window is active at the time or not: when it is
// (again) active, no other control has the focus.
TEST(TButtonFocus, DisabledItLeavesTheFocusWithItsWindow) {
    for (const bool activeWhenDisabled : {true, false}) {
        SCOPED_TRACE(activeWhenDisabled ? "active window" : "inactive window");
        QWidget form;
        auto* button = new TButton(&form);
        button->setGeometry(0, 0, 80, 25);
        auto* edit = new QLineEdit(&form); // the next control in the focus chain
        edit->setGeometry(0, 30, 80, 25);
        QWidget other;
        form.show();
        other.show();
        ASSERT_NO_FATAL_FAILURE(Activate(form));
        button->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), button);
        if (!activeWhenDisabled) {
            ASSERT_NO_FATAL_FAILURE(Activate(other));
            ASSERT_EQ(form.focusWidget(), button);
            ASSERT_FALSE(button->hasFocus());
        }
        button->setEnabled(false);
        EXPECT_FALSE(button->isEnabled());
        ASSERT_NO_FATAL_FAILURE(Activate(form));
        EXPECT_EQ(QApplication::focusWidget(), &form);
        EXPECT_FALSE(edit->hasFocus());
        EXPECT_FALSE(edit->hasSelectedText());
    }
}

} // namespace
