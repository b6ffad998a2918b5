// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "ApplicationTitle.h"
#include "Controls.h"
#include "ErrorBoxHook.h"
#include "EventBoundary.h"
#include "Exceptions.h"
#include "Forms.h"
#include "InputBox.h"
#include "Palette.h"
#include "QtTestSupport.h"
#include "TextConversion.h"
#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <iconv.h>

using namespace std::string_literals;

namespace {

using qttest::Part;
using qttest::WhenModal;

[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "test_dialogs", .forms = false});

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// ---- Texts ---------------------------------------------------------------

TEST(FieldBytes, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    const QString field = BytesToField(bytes);
    ASSERT_EQ(field.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(field[b].unicode(), b);
    EXPECT_EQ(FieldToBytes(field), bytes);
}

TEST(Utf8Text, RoundTripsCyrillic) {
    const std::string text = "Введите вашу сумму в руб.(max 250)";
    const QString shown = Utf8ToQString(text);
    EXPECT_EQ(shown.size(), 34);
    EXPECT_EQ(shown.left(7), U("Введите"));
    EXPECT_EQ(QStringToUtf8(shown), text);
}

struct Decoding {
    std::string bytes;
    QString shown;
};

TEST(DecodeMessage, Utf8WhenValidOtherwiseByteForByte) {
    const std::vector<Decoding> cases = {
        {"File not found.", U("File not found.")},
        {"", QString()},
        {"'сто' is not a valid integer value", U("'сто' is not a valid integer value")},
        {"\xEF\xBB\xBFx", QString(QChar(0xFEFF)).append(u'x')}, // a leading BOM is kept
        // Not UTF-8: every byte shows as its Windows-1251 character.
        {"'\xFF' is not a valid integer value", U("'я' is not a valid integer value")},
        {"'\xF1\xF2\xEE' x", U("'сто' x")},
        {"\xD1", U("С")},                                   // a sequence cut off at the end
        {"\xD1\x81\xD1", U("С\xD0\x83С")},                  // valid start, cut-off end: СЃС
        {"\xC0\xAF", U("А\xD0\x87")},                       // overlong "/": АЇ
        {"\xED\xA0\x80", U("н\xC2\xA0\xD0\x82")},           // an encoded surrogate: н, NBSP, Ђ
        {"\x98\x88", QString(QChar(0x98)) + QChar(0x20AC)}, // 0x98 has no character of its own
        {"a\0b"s, QString(QChar(u'a')) + QChar(u'\0') + QChar(u'b')},
        {"\xFF\0"s, QString(QChar(0x044F)) + QChar(u'\0')},
    };
    for (const Decoding& c : cases)
        EXPECT_EQ(DecodeMessage(c.bytes), c.shown) << testing::PrintToString(c.bytes);
}

// Every byte that is not ASCII decodes as the C library's Windows-1251
// converter decodes it (0x98, which the code page leaves undefined and the
// converter refuses, is U+0098 above).
TEST(DecodeMessage, EveryHighByteAsWindows1251) {
    iconv_t converter = ::iconv_open("UTF-16LE", "WINDOWS-1251");
    if (converter == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "the C library has no Windows-1251 converter";
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98)
            continue;
        char in[1] = {static_cast<char>(b)};
        char16_t out[2] = {};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ASSERT_NE(::iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft),
                  static_cast<std::size_t>(-1))
            << "byte " << b;
        ASSERT_EQ(outLeft, sizeof out - sizeof(char16_t)) << "byte " << b;
        EXPECT_EQ(DecodeMessage(std::string(1, static_cast<char>(b))), QString(QChar(out[0])))
            << "byte " << b;
    }
    ::iconv_close(converter);
}

// ---- The error box's text ------------------------------------------------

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

// ---- The application's title -------------------------------------------

TEST(ApplicationTitle, FileNameUpToItsFirstDotWithTheRestLowerCased) {
    const std::vector<std::pair<QString, QString>> cases = {
        {U("Tambrel.Game.bin"), U("Tambrel")},
        {U("tambrel"), U("tambrel")},
        {U("/usr/bin/TAMBREL"), U("Tambrel")},
        {U("/x/TAMBREL"), U("Tambrel")},
        {U("a.b.c"), U("a")},
        {U("/x.y/Prog"), U("Prog")},
        {U("/x.y/PROG.EXE"), U("Prog")},
        {U("./build/ui/Tambrel"), U("Tambrel")},
        {U("/opt/ИГРА.bin"), U("Игра")},
        {U("игРА"), U("игра")},
        {U("ÄPFEL"), U("Äpfel")},
        {U("𐐀𐐀"), U("𐐀𐐨")}, // letters outside the BMP
        {U("1PROG"), U("1prog")},
        // Leading dots mark a hidden file, not an extension.
        {U(".hidden"), U("hidden")},
        {U("/x/.Tambrel.bin"), U("Tambrel")},
        {U("..."), QString()},
        {U("/x/"), QString()},
        {QString(), QString()},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(ApplicationTitle(path), title) << path.toStdString();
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
    EXPECT_EQ(QCoreApplication::applicationName(), U("test_dialogs"));

    const ShownBox seen = ShowAndDismiss([] { ShowException(EInOutError(2, "File not found")); });
    EXPECT_EQ(seen.windowTitle, U("test_dialogs"));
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

// ---- The input dialog ----------------------------------------------------

const std::string Caption = "Добро пожаловать!";
const std::string Prompt = "Введите вашу сумму в руб.(max 250)";

// Shows the stake dialog, lets `drive` work it, and returns its answer.
std::string Answer(std::function<void(QDialog*)> drive, const std::string& defaultText = "100") {
    WhenModal([drive = std::move(drive)](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->objectName(), QLatin1StringView(InputBoxName));
        drive(dialog);
    });
    return InputBox(Caption, Prompt, defaultText);
}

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
        for (const QChar c : U(utf8))
            QTest::sendKeyEvent(QTest::Click, Edit(dialog), Qt::Key(c.toUpper().unicode()),
                                QString(c), Qt::NoModifier);
    };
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
        QTest::keyClicks(Edit(dialog), QString(300, QLatin1Char('7')));
        length = static_cast<int>(Edit(dialog)->text().size());
        Ok(dialog)->click();
    });
    EXPECT_EQ(length, 255);
    EXPECT_EQ(answer, std::string(255, '7'));
}

// ---- The palette ---------------------------------------------------------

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

// ---- Places on the screen --------------------------------------------------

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

// ---- Controls --------------------------------------------------------------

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
