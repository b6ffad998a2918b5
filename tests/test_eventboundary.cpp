// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The event boundary: the error box's text, the error box itself, and what
// a handler that fails shows, whether called by the program, by the event
// loop or by a form's wiring.
#include "ApplicationTitle.h"
#include "ErrorBoxHook.h"
#include "EventBoundary.h"
#include "Exceptions.h"
#include "Forms.h"
#include "QtTestSupport.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using qttest::Part;
using qttest::U;
using qttest::WhenModal;

[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "test_eventboundary", .forms = false});

TEST(ErrorBoxText, AddsAPeriodWhenTheLastCharacterSortsAfterIt) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"File not found", "File not found."},
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Disk full.", "Disk full."},
        {"", ""},
        {".", "."},
        // Characters below "." (0x2E) get none.
        {"Trailing blank ", "Trailing blank "},
        {"Stop!", "Stop!"},
        {"'x'", "'x'"},
        {"\"x\"", "\"x\""},
        {"(x)", "(x)"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"tab\t", "tab\t"},
        // Characters above it get one.
        {"a/", "a/."},
        {"Error 5", "Error 5."},
        {"Why?", "Why?."},
        {"a:", "a:."},
        {"У вас нет монет", "У вас нет монет."},
        {"byte \xFF", "byte \xFF."},
        {"a\0"s, "a\0"s}, // a NUL sorts below "."
    };
    for (const auto& [message, text] : cases)
        EXPECT_EQ(ErrorBoxText(message), text) << testing::PrintToString(message);
}

// ---- The error box -------------------------------------------------------

struct ShownBox {
    QString windowTitle;
    QString text;
    QString description; // what a screen reader is told besides the name
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
};

ShownBox ShowAndDismiss(const std::function<void()>& show) {
    ShownBox seen;
    WhenModal([&seen](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        seen.windowTitle = box->windowTitle();
        seen.text = box->text();
        seen.description = box->accessibleDescription();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        seen.modal = box->isModal();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    show();
    return seen;
}

TEST(ErrorBox, IsAModalCriticalBoxWithOneOkButtonTitledByTheProgram) {
    QCoreApplication::setApplicationName(U("Other"));
    InitApplicationTitle();
    EXPECT_EQ(QCoreApplication::applicationName(), U("test_eventboundary"));

    const ShownBox seen = ShowAndDismiss([] { ShowException(EInOutError(2, "File not found")); });
    EXPECT_EQ(seen.windowTitle, U("test_eventboundary"));
    EXPECT_EQ(seen.text, U("File not found."));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QStringList{U("OK")});
    EXPECT_TRUE(seen.modal);
}

TEST(ErrorBox, ShowsMarkupAndOddBytesAsTheyAre) {
    const ShownBox markup = ShowAndDismiss(
        [] { ShowException(EConvertError("'<b>7</b>' is not a valid integer value")); });
    EXPECT_EQ(markup.text, U("'<b>7</b>' is not a valid integer value."));
    EXPECT_EQ(markup.format, Qt::PlainText);

    const ShownBox bytes = ShowAndDismiss(
        [] { ShowException(EConvertError("'\xE7\xE0' is not a valid integer value")); });
    EXPECT_EQ(bytes.text, U("'за' is not a valid integer value.")); // Windows-1251
}

// A word too long for the box shows its two ends, in the box itself as in a
// hook (the cases are CapturedBoxes.ALongTextShowsItsEnds).
TEST(ErrorBox, ShowsALongWordByItsEnds) {
    const ShownBox box = ShowAndDismiss([] { ShowErrorBox(std::string(1048576, 'x') + "."); });
    EXPECT_EQ(box.text, QString(30, u'x') + QChar(0x2026) + QString(29, u'x') + u'.');
}

// Orca 48 reads an alert from its name and description alone under Qt 6.8;
// Orca 43 reads the Qt 6.4 box's own text, and would say a description twice.
TEST(ErrorBox, AScreenReaderIsToldTheMessageOnce) {
    const ShownBox box = ShowAndDismiss([] { ShowErrorBox("File not found"); });
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    EXPECT_EQ(box.description, box.text);
#else
    EXPECT_EQ(box.description, QString());
#endif
    EXPECT_EQ(box.text, QStringLiteral("File not found."));
}

TEST(ErrorBox, EscapeDismissesIt) {
    bool closed = false;
    WhenModal([&closed](QWidget* box) {
        QTest::keyClick(box, Qt::Key_Escape);
        closed = !box->isVisible();
    });
    ShowErrorBox("File not found");
    EXPECT_TRUE(closed);
}

// ---- The event boundary --------------------------------------------------

class CapturedBoxes : public testing::Test {
protected:
    void SetUp() override {
        saved_ = SetErrorBoxHook([this](const QString& title, const QString& text) {
            titles.push_back(title);
            texts.push_back(text);
        });
    }
    void TearDown() override { SetErrorBoxHook(std::move(saved_)); }

    std::vector<QString> titles;
    std::vector<QString> texts;

private:
    ErrorBoxHook saved_;
};

struct Failure {
    const char* name;
    std::function<void()> raise;
    QString text;
};

TEST_F(CapturedBoxes, HandleEventShowsEveryFailureAndKeepsWhatTheHandlerChanged) {
    const std::vector<Failure> cases = {
        {"EConvertError", [] { throw EConvertError("'abc' is not a valid integer value"); },
         U("'abc' is not a valid integer value.")},
        {"EConvertError quoting bytes",
         [] { throw EConvertError("'\xFF' is not a valid integer value"); },
         U("'я' is not a valid integer value.")},
        {"EInOutError", [] { throw EInOutError(2, "File not found"); }, U("File not found.")},
        {"Exception", [] { throw Exception("Stop."); }, U("Stop.")},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, U("std::bad_alloc.")},
        {"std::runtime_error", [] { throw std::runtime_error("Boom!"); }, U("Boom!")},
        {"not a std::exception", [] { throw 42; }, U("Unknown exception.")},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.name);
        titles.clear();
        texts.clear();
        int steps = 0;
        HandleEvent([&] {
            steps = 1;
            c.raise();
            steps = 2;
        });
        EXPECT_EQ(steps, 1);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], c.text);
        EXPECT_EQ(titles[0], QCoreApplication::applicationName());
    }
}

TEST_F(CapturedBoxes, HandleEventShowsNothingWhenTheHandlerSucceeds) {
    int steps = 0;
    HandleEvent([&] { ++steps; });
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(texts.empty());
}

TEST_F(CapturedBoxes, NoFailureLeavesAHandlerCalledByTheEventLoop) {
    int steps = 0;
    QTimer::singleShot(0, [&] {
        HandleEvent([&] {
            ++steps;
            throw EConvertError("'' is not a valid integer value");
        });
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(texts, std::vector<QString>{U("'' is not a valid integer value.")});
}

struct LongText {
    const char* name;
    std::string message; // UTF-8, ending in "." so that none is added
    QString shown;
};

std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// A word (no blanks) of more than 61 characters shows its first and its last
// 30, with "…" for the rest; then a text of more than 501 characters its first
// and last 250. Never half a character outside the Basic Multilingual Plane.
TEST_F(CapturedBoxes, ALongTextShowsItsEnds) {
    const QString ellipsis(QChar(0x2026));
    const QString fifty = QString::fromStdString(Repeat("abcd ", 50));
    const QString shortWord = QString(30, u'x') + ellipsis + QString(30, u'x') + u' ';
    const std::vector<LongText> cases = {
        {"WordAtTheLimit", std::string(60, 'x') + ".", QString(60, u'x') + u'.'},
        {"WordOneOver", std::string(61, 'x') + ".",
         QString(30, u'x') + ellipsis + QString(29, u'x') + u'.'},
        {"WordsAmongOthers", "a " + std::string(100, 'x') + "\t" + std::string(100, 'y') + " b.",
         "a " + QString(30, u'x') + ellipsis + QString(30, u'x') + u'\t' + QString(30, u'y') +
             ellipsis + QString(30, u'y') + " b."},
        {"PairAtTheWordsStart", std::string(29, 'x') + "\U0001F600" + std::string(40, 'y') + ".",
         QString(29, u'x') + ellipsis + QString(29, u'y') + u'.'},
        {"PairAtTheWordsEnd", std::string(40, 'x') + "\U0001F600" + std::string(28, 'y') + ".",
         QString(30, u'x') + ellipsis + QString(28, u'y') + u'.'},
        {"PairKeptWhole", std::string(28, 'x') + "\U0001F600" + std::string(40, 'y') + ".",
         QString(28, u'x') + U("\U0001F600") + ellipsis + QString(29, u'y') + u'.'},
        {"TextAtTheLimit", Repeat("abcd ", 100) + ".", fifty + fifty + u'.'},
        {"TextOneOver", Repeat("abcd ", 100) + "end.",
         fifty + ellipsis + u' ' + QString::fromStdString(Repeat("abcd ", 49)) + "end."},
        // Each word first, to 61 characters and its blank, then the whole.
        {"LongWordsInALongText", Repeat(std::string(1000, 'x') + " ", 1000) + ".",
         shortWord.repeated(4) + "xx" + ellipsis + u' ' + shortWord.repeated(4) + u'.'},
    };
    for (const LongText& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        ShowErrorBox(c.message);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], c.shown);
    }
}

// A form wired as the program's forms are: a creation handler that fails, and
// a button whose handler fails on its first click only.
class WiredForm : public TForm {
public:
    WiredForm() {
        ConnectHandler(button, &QPushButton::clicked, &WiredForm::ButtonClick);
        RunHandler(&WiredForm::FormCreate);
    }

    void FormCreate() {
        steps.push_back("create");
        throw EInOutError(2, "File not found");
    }

    void ButtonClick() {
        steps.push_back("click");
        if (steps.size() == 2)
            throw EConvertError("'abc' is not a valid integer value");
        steps.push_back("clicked");
    }

    QPushButton* button = new QPushButton(this);
    std::vector<std::string> steps;
};

TEST_F(CapturedBoxes, HandlersTheFormWiresShowTheirFailuresAndTheProgramGoesOn) {
    WiredForm form;
    EXPECT_EQ(form.steps, std::vector<std::string>{"create"});
    EXPECT_EQ(texts, std::vector<QString>{U("File not found.")});

    form.show();
    QTest::mouseClick(form.button, Qt::LeftButton);
    EXPECT_EQ(texts, (std::vector<QString>{U("File not found."),
                                           U("'abc' is not a valid integer value.")}));
    // The event loop goes on, and so does the handler at the next click.
    QMetaObject::invokeMethod(form.button, &QPushButton::click, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.steps, (std::vector<std::string>{"create", "click", "click", "clicked"}));
    EXPECT_EQ(texts.size(), 2u);
}

} // namespace
