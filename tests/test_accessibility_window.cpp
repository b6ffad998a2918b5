// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What a screen reader is told of the main window and its controls: names,
// roles and texts, the window as a frame without its hidden fields, the
// status line announced once for each new message, the focus before the
// selection, and where each character of the edit boxes stands. Built into
// the layout tests, at both their scale factors.
#include "Controls.h"
#include "ErrorBoxHook.h"
#include "InputBox.h"
#include "LayoutTestSupport.h"
#include "QtTestSupport.h"
#include "Random.h"
#include "Rules.h"
#include "Titles.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace layouttest;

// What a screen reader is told about each control.
class Accessibility : public Layout {
protected:
    static std::vector<std::pair<QObject*, QAccessible::Event>>& Events() {
        static std::vector<std::pair<QObject*, QAccessible::Event>> events;
        return events;
    }
    static void Record(QAccessibleEvent* event) {
        Events().emplace_back(event->object(), event->type());
    }

    // Events reach the handler only while the platform's accessibility is
    // active, as it is when a screen reader listens.
    void SetUp() override {
        Events().clear();
        previous_ = QAccessible::installUpdateHandler(&Record);
        platform_ = QGuiApplicationPrivate::platformIntegration()->accessibility();
        ASSERT_NE(platform_, nullptr);
        platform_->setActive(true);
    }
    void TearDown() override {
        if (platform_)
            platform_->setActive(false);
        QAccessible::installUpdateHandler(previous_);
    }

    int Count(QObject* object, QAccessible::Event type) {
        return static_cast<int>(
            std::count(Events().begin(), Events().end(), std::make_pair(object, type)));
    }

private:
    QAccessible::UpdateHandler previous_ = nullptr;
    QPlatformAccessibility* platform_ = nullptr;
};

TEST_F(Accessibility, NamesRolesAndTexts) {
    struct Expected {
        QWidget* Control;
        QAccessible::Role Role;
        QString Name;
        QString Description;
        QString Text; // what the control shows, read as its text
    };
    const std::vector<Expected> expected = {
        {form.Edit1, QAccessible::EditableText, "Выпавшее число", "", "777"},
        {form.Edit3, QAccessible::EditableText, "Ваши монеты", "", "20"},
        {form.Button1, QAccessible::Button, "Кинуть", "Бросок стоит одну монету", ""},
        {form.Button2, QAccessible::Button, "Выход", "Сохранить выручку и выйти", ""},
        {form.Memo1, QAccessible::EditableText, "Выигрышные числа", "", ""},
        {form.Memo2, QAccessible::EditableText, "Во сколько раз выигрыш", "", ""},
        // The status line is a notification, spoken after each throw.
        {form.Label1, QAccessible::Notification, "Кидайте монету", "", ""},
        {form.Label2, QAccessible::StaticText, "Ваши монеты по 5 руб.", "", ""},
    };
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.Control->objectName().toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row.Control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), row.Role);
        EXPECT_EQ(accessible->text(QAccessible::Name), row.Name);
        EXPECT_EQ(accessible->text(QAccessible::Description), row.Description);
        if (!row.Text.isEmpty()) {
            QAccessibleTextInterface* text = accessible->textInterface();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(0, text->characterCount()), row.Text);
            EXPECT_TRUE(accessible->state().readOnly);
        }
    }
    EXPECT_TRUE(form.Label1->accessibleName().isEmpty()) << "the status line is named by its text";
}

// The window is a frame named by its title; its hidden fields are not among
// its children, so a screen reader never reaches them. Asked of the shown
// window, as a screen reader meets it: Qt 6.11 names a window by its title
// only once it is shown.
TEST_F(Accessibility, WindowIsAFrameWithoutItsHiddenFields) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QString::fromUtf8(WindowTitle));
    std::set<QObject*> children;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(window->indexOfChild(child), i);
        children.insert(child->object());
    }
    for (const Control& row : ControlTable()) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(children.count(Find(row.Name)), (row.Flags & Hidden) ? 0u : 1u);
    }
    EXPECT_EQ(window->child(window->childCount()), nullptr);
}

// Each throw has the status line announce, once, its message with the
// number thrown and the coins left, even when the message repeats the last
// one; at the last coin it adds that the throw button no longer works. A
// throw that fails announces nothing: the error box speaks for itself.
TEST_F(Accessibility, StatusLineIsAnnouncedOnceForEachNewMessage) {
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(form.Label1);
    ASSERT_NE(status, nullptr);
    const QString noWin = QString::fromUtf8(NoWinMessage.data(), NoWinMessage.size());
    const QString noCoins = QString::fromUtf8(NoCoinsMessage.data(), NoCoinsMessage.size());
    // Three coins, and a spread of 0, which never pays.
    form.Edit3->setText("3");
    Spread = 0;
    RandSeed = 1;
    struct Throw {
        QString message;
        QString ending;
    };
    const std::vector<Throw> throws = {
        {noWin, ""},
        {noWin, ""}, // the same message again: said again
        {noCoins, " Кнопка Кинуть недоступна."},
    };
    form.Edit2->setText("x"); // not an integer: the throw fails before the spin
    const ErrorBoxHook previous = SetErrorBoxHook([](const QString&, const QString&) {});
    form.Button1->click();
    SetErrorBoxHook(previous);
    EXPECT_EQ(Count(form.Label1, QAccessible::ObjectShow), 0);
    form.Edit2->setText("0");

    int expectedShows = 0;
    for (const Throw& row : throws) {
        SCOPED_TRACE(expectedShows);
        form.Button1->click();
        ASSERT_EQ(form.Label1->text(), row.message);
        const QString said = row.message + " Выпавшее число " + form.Edit1->text() +
                             ", Ваши монеты " + form.Edit3->text() + row.ending;
        EXPECT_EQ(Count(form.Label1, QAccessible::ObjectShow), ++expectedShows);
        EXPECT_EQ(status->text(QAccessible::Name), said);
    }
    EXPECT_EQ(form.Edit3->text(), "0");
}

// Once the window is shown and active, the status line announces its caption
// and the coins the stake bought, by their name, once: the window activated
// again after another says nothing more.
TEST_F(Accessibility, TheOpenedWindowAnnouncesTheCoinsOnce) {
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(form.Label1);
    ASSERT_NE(status, nullptr);
    form.Edit3->setText("20");
    EXPECT_TRUE(form.Label1->Announcement().isEmpty());
    ShowActive();
    const QString said = form.Label1->text() + " Ваши монеты 20";
    EXPECT_EQ(form.Label1->text(), "Кидайте монету");
    EXPECT_EQ(form.Label1->Announcement(), said);
    EXPECT_EQ(status->text(QAccessible::Name), said);
    EXPECT_EQ(Count(form.Label1, QAccessible::NameChanged), 1);

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(Count(form.Label1, QAccessible::NameChanged), 1);
    EXPECT_EQ(form.Label1->Announcement(), said);
}

// An edit box that gets the focus by the keyboard is announced with the focus
// before its text is selected: told of the selection first, a screen reader
// reads the text before it knows the box, and then again.
TEST_F(Accessibility, EditBoxIsFocusedBeforeItsTextIsSelected) {
    ShowActive();
    form.Button1->setFocus();
    QCoreApplication::processEvents();
    Events().clear();
    QTest::keyClick(form.Button1, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.Edit1);
    QTRY_COMPARE(form.Edit1->selectedText(), QString("777"));
    const auto first = [](QObject* object, QAccessible::Event type) {
        return std::find(Events().begin(), Events().end(), std::make_pair(object, type)) -
               Events().begin();
    };
    const auto focus = first(form.Edit1, QAccessible::Focus);
    const auto selection = first(form.Edit1, QAccessible::TextSelectionChanged);
    ASSERT_LT(focus, static_cast<std::ptrdiff_t>(Events().size()));
    ASSERT_LT(selection, static_cast<std::ptrdiff_t>(Events().size()));
    EXPECT_LT(focus, selection);
}

// Where a screen reader is told each character of an edit box stands: its
// box is where the box draws it, as the box's own hit test finds it (a point
// just inside the character's left edge is nearest the caret place before
// it, one at its right edge nearest the place after it); the boxes lie in
// order without overlap, inside the edit box unless scrolled out of it; the
// offset at each box's centre is that character; and past either end of the
// text there is no box.
struct CharacterCase {
    QString text;
    bool scrolledToEnd = false; // the caret at the end of a text wider than the box
};

void ExpectCharacterBoxesWhereDrawn(QLineEdit* edit, const std::vector<CharacterCase>& cases) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    const QRect inside(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    for (const CharacterCase& c : cases) {
        SCOPED_TRACE(edit->objectName().toStdString() + " showing " + c.text.toStdString());
        edit->setText(c.text);
        edit->setCursorPosition(c.scrolledToEnd ? static_cast<int>(c.text.size()) : 0);
        edit->grab(); // the box scrolls its text as it paints it
        const int count = text->characterCount();
        ASSERT_EQ(count, c.text.size());
        QRect previous;
        for (int offset = 0; offset < count; ++offset) {
            SCOPED_TRACE(offset);
            const QRect box = text->characterRect(offset);
            ASSERT_FALSE(box.isEmpty());
            if (offset > 0) {
                EXPECT_GT(box.left(), previous.right()) << "in order, without overlap";
            }
            previous = box;
            const bool shown = inside.contains(box);
            if (!c.scrolledToEnd) {
                EXPECT_PRED2([](QRect outer, QRect inner) { return outer.contains(inner); }, inside,
                             box);
            }
            if (!shown)
                continue;
            const QPoint local = edit->mapFromGlobal(box.topLeft());
            const int middle = local.y() + box.height() / 2;
            EXPECT_EQ(edit->cursorPositionAt({local.x() + 1, middle}), offset);
            EXPECT_EQ(edit->cursorPositionAt({local.x() + box.width() - 1, middle}), offset + 1);
            EXPECT_EQ(text->offsetAtPoint(box.center()), offset);
        }
        if (c.scrolledToEnd) {
            EXPECT_TRUE(inside.contains(text->characterRect(count - 1))) << "the last one shows";
            EXPECT_FALSE(inside.contains(text->characterRect(0)))
                << "the first one is scrolled out";
        }
        EXPECT_EQ(text->characterRect(count), QRect()) << "past the end";
        EXPECT_EQ(text->characterRect(-1), QRect()) << "before the start";
    }
}

TEST_F(Layout, EachCharacterOfTheReelAndTheCoinsIsWhereItIsDrawn) {
    form.show();
    ExpectCharacterBoxesWhereDrawn(form.Edit1,
                                   {{"777"}, {"560"}, {"-1"}, {""}, {"-2147483648", true}});
    ExpectCharacterBoxesWhereDrawn(form.Edit3,
                                   {{"20"}, {"0"}, {"50"}, {""}, {"-2147483648", true}});
}

TEST(StakeBox, EachCharacterIsWhereItIsDrawn) {
    bool checked = false;
    qttest::WhenModal([&](QWidget* dialog) {
        auto* edit = qttest::Part<QLineEdit>(dialog, InputBoxEditName);
        ASSERT_NE(edit, nullptr);
        ExpectCharacterBoxesWhereDrawn(
            edit, {{"100"}, {"250"}, {""}, {QString(60, QLatin1Char('9')), true}});
        checked = true;
        qttest::Part<QPushButton>(dialog, InputBoxOkName)->click();
    });
    InputBox("Добро пожаловать!", "Введите вашу сумму в руб.(max 250)", "100");
    EXPECT_TRUE(checked);
}

} // namespace
