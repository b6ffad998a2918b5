// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The stake dialog: its title, prompt, default text and buttons, what it
// returns, and the length it keeps.
#include "InputBox.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

using qttest::Part;
using qttest::U;
using qttest::WhenModal;

// The stake dialog is driven through real widget events while it is open, and what it returns is
// checked afterwards. A test hands its steps to Answer, which registers them to run on the open
// dialog and then calls InputBox. The steps find the parts by their object names, press keys or
// buttons, and end by closing the dialog, since the answer only comes back once it is closed.
[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "test_inputbox", .forms = false});

// Both texts are UTF-8 bytes and mostly Cyrillic, so a conversion that took them for Latin-1 would
// show up in the title and prompt checks.
const std::string Caption = "Добро пожаловать!";
const std::string Prompt = "Введите вашу сумму в руб.(max 250)";

// Shows the stake dialog, lets `drive` work it, and returns its answer.
std::string Answer(std::function<void(QDialog*)> drive, const std::string& defaultText = "100") {
    // Registered before InputBox is called, because that call does not come back until the dialog
    // closes. The callback takes `drive` over by move, and `drive` must close the dialog itself.
    WhenModal([drive = std::move(drive)](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        // A fatal assertion returns from the enclosing function, which must be void: here it
        // leaves the lambda alone, before `drive` could be given a null pointer.
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->objectName(), QLatin1StringView(InputBoxName));
        drive(dialog);
    });
    return InputBox(Caption, Prompt, defaultText);
}

// The part is looked up afresh on each call, so use it only inside a driving step, while the
// dialog exists.
QLineEdit* Edit(QDialog* dialog) {
    return Part<QLineEdit>(dialog, InputBoxEditName);
}
QPushButton* Ok(QDialog* dialog) {
    return Part<QPushButton>(dialog, InputBoxOkName);
}
QPushButton* Cancel(QDialog* dialog) {
    return Part<QPushButton>(dialog, InputBoxCancelName);
}

TEST(InputBox, ShowsTitlePromptDefaultAllSelectedAndTheTwoButtons) {
    // Plain copies, filled in while the dialog is open and compared after it has closed, when its
    // widgets can no longer be asked.
    struct {
        QString title, prompt, text, selected, ok, cancel;
        int maxLength = 0;
        bool okDefault = false, editFocused = false;
        QPoint centre, screenCentre;
    } seen;
    const std::string answer = Answer([&seen](QDialog* dialog) {
        seen.title = dialog->windowTitle();
        seen.prompt = Part<QLabel>(dialog, InputBoxPromptName)->text();
        seen.text = Edit(dialog)->text();
        seen.selected = Edit(dialog)->selectedText();
        seen.maxLength = Edit(dialog)->maxLength();
        // The dialog's own focusWidget() names the child that has the focus or would get it on
        // activation, so the check does not need an active window.
        seen.editFocused = dialog->focusWidget() == Edit(dialog);
        seen.ok = Ok(dialog)->text();
        seen.okDefault = Ok(dialog)->isDefault();
        seen.cancel = Cancel(dialog)->text();
        seen.centre = dialog->geometry().center();
        seen.screenCentre = dialog->screen()->availableGeometry().center();
        Ok(dialog)->click();
    });
    EXPECT_EQ(answer, "100");
    EXPECT_EQ(seen.title, U("Добро пожаловать!"));
    EXPECT_EQ(seen.prompt, U("Введите вашу сумму в руб.(max 250)"));
    EXPECT_EQ(seen.text, U("100"));
    EXPECT_EQ(seen.selected, U("100"));
    EXPECT_EQ(seen.maxLength, 255);
    EXPECT_TRUE(seen.editFocused);
    EXPECT_EQ(seen.ok, U("OK"));
    EXPECT_TRUE(seen.okDefault);
    EXPECT_EQ(seen.cancel, U("Cancel"));
    // Centred as a whole, frame included: the client area is off by the frame's margins.
    EXPECT_LE((seen.centre - seen.screenCentre).manhattanLength(), 10)
        << seen.centre.x() << "," << seen.centre.y() << " on a screen centred at "
        << seen.screenCentre.x() << "," << seen.screenCentre.y();
}

struct Driving {
    const char* name;
    std::function<void(QDialog*)> drive;
    std::string answer;
};

TEST(InputBox, ReturnsTheEditedTextOnOkAndTheDefaultOtherwise) {
    // QTest::keyClicks takes ASCII only; a key event per character takes any.
    const auto type = [](QDialog* dialog, const char* utf8) {
        // Qt's key codes for letters are those of the capitals, hence toUpper(), while the text of
        // the event keeps the letter's case.
        for (const QChar c : U(utf8))
            QTest::sendKeyEvent(QTest::Click, Edit(dialog), Qt::Key(c.toUpper().unicode()),
                                QString(c), Qt::NoModifier);
    };
    // The default "100" starts out selected, so the first key typed replaces it: "250" gives
    // "250", not "100250".
    const std::vector<Driving> cases = {
        {"OK unchanged", [](QDialog* d) { Ok(d)->click(); }, "100"},
        {"typed, OK",
         [&](QDialog* d) {
             type(d, "250");
             Ok(d)->click();
         },
         "250"},
        {"typed, Enter",
         [&](QDialog* d) {
             type(d, "50");
             QTest::keyClick(Edit(d), Qt::Key_Return);
         },
         "50"},
        {"typed after the default, Enter",
         [&](QDialog* d) {
             // End drops the selection first, so "0" is added after "100" and makes "1000".
             QTest::keyClick(Edit(d), Qt::Key_End);
             type(d, "0");
             QTest::keyClick(Edit(d), Qt::Key_Enter);
         },
         "1000"},
        {"emptied, OK",
         [&](QDialog* d) {
             QTest::keyClick(Edit(d), Qt::Key_Delete);
             Ok(d)->click();
         },
         ""},
        {"Cyrillic typed, OK",
         [&](QDialog* d) {
             type(d, "сто");
             Ok(d)->click();
         },
         "сто"},
        {"typed, Cancel",
         [&](QDialog* d) {
             // The typed "250" is thrown away and the default comes back, so a caller cannot tell
             // Cancel from OK on an unchanged text.
             type(d, "250");
             Cancel(d)->click();
         },
         "100"},
        {"typed, Esc",
         [&](QDialog* d) {
             type(d, "250");
             QTest::keyClick(Edit(d), Qt::Key_Escape);
         },
         "100"},
        {"typed, closed",
         [&](QDialog* d) {
             type(d, "250");
             d->close();
         },
         "100"},
    };
    for (const Driving& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Answer(c.drive), c.answer);
    }
}

TEST(InputBox, KeepsAtMost255Characters) {
    int length = 0;
    const std::string answer = Answer([&length](QDialog* dialog) {
        // The first 7 replaces the selected default and the last 45 of the 300 are dropped, so 255
        // sevens remain with nothing of "100" among them.
        QTest::keyClicks(Edit(dialog), QString(300, QLatin1Char('7')));
        length = static_cast<int>(Edit(dialog)->text().size());
        Ok(dialog)->click();
    });
    EXPECT_EQ(length, 255);
    EXPECT_EQ(answer, std::string(255, '7'));
}

} // namespace
