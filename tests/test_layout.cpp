// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The main window's layout: every control's place, texts, colours, fonts and
// flags; the focus chain; the keys of the buttons; the fixed size; what a
// screen reader is told; and screenshots that prove what is painted where.
// Built twice: at the scale factor 1 and at 2 (TAMBREL_TEST_SCALE), where the
// same layout must come out evenly scaled, with nothing clipped.
#include "Controls.h"
#include "ErrorBoxHook.h"
#include "Fonts.h"
#include "Forms.h"
#include "QtTestSupport.h"
#include "Random.h"
#include "Rules.h"
#include "Unit1.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef TAMBREL_TEST_SCALE
#define TAMBREL_TEST_SCALE 1
#endif

namespace {

using namespace std::chrono_literals;

constexpr int Scale = TAMBREL_TEST_SCALE;
const char* const ScaleSuffix = Scale == 1 ? "" : "_scale2";

// The offscreen platform's screen as large as the real tests' desktops, so
// that the window stands at its place there too.
[[maybe_unused]] const bool offscreenScreen = [] {
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TAMBREL_OFFSCREEN_SCREEN);
    return true;
}();

// One QApplication for the whole run, on the offscreen platform (set by the
// test registration), with the program's look and font substitutes.
[[maybe_unused]] ::testing::Environment* const application =
    qttest::UseApplication({.name = "test_layout", .scale = Scale});

const QColor Teal(0, 128, 128);
const QColor Olive(128, 128, 0);
const QColor Navy(0, 0, 128);
const QColor Purple(128, 0, 128);
const QColor Red(255, 0, 0);
const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);

const QString Sans = QStringLiteral("MS Sans Serif");
const QString Palatino = QStringLiteral("Palatino Linotype");

// What a control's row says besides place, texts, colours and font.
enum Flags : unsigned {
    Plain = 0,
    SizesToText = 1, // a label that takes the size of its text
    Hidden = 2,
    ReadOnly = 4, // of an edit box or a column
    TakesFocus = 8,
};

struct Font {
    QString Family;
    int PixelHeight;
    bool Bold;
};

// One row of the window's control table, in the order the window holds its
// controls (which is also their stacking order, bottom first).
struct Control {
    const char* Name;
    const char* Kind;
    QRect Design;                     // for self-sizing labels the size is that of the design font
    QString Text;                     // caption, text, or the lines of a column joined by '\n'
    std::optional<QColor> Background; // nullopt: the system's colour
    QColor Foreground;
    Font Face;
    unsigned Flags;
};

const QString Memo1Lines = QStringLiteral("111\n222\n333\n444\n555\n666\n777\n888");
const QString Memo2Lines = QStringLiteral("x 1\nx 2\nx 5\nx 10\nx 15\nx 20\nx 30\nx 40");

const std::vector<Control>& ControlTable() {
    const auto system = std::nullopt;
    // clang-format off
    static const std::vector<Control> table = {
        // name     kind           left, top, width, height  design text
        //                         background  colour  font                  flags
        {"Label3",  "TLabel",      {0, 0, 305, 345},         "",
                                   Teal,       Black,  {Sans, 11, false},    Plain},
        {"Label2",  "TLabel",      {32, 152, 145, 16},       "Ваши монеты по 5 руб.",
                                   Teal,       White,  {Sans, 13, false},    SizesToText},
        {"Label4",  "TLabel",      {264, 240, 30, 13},       "®ZUV",
                                   Teal,       Black,  {Sans, 11, false},    SizesToText},
        {"Label1",  "TLabel",      {48, 216, 81, 13},        "Кидайте монету",
                                   Teal,       Black,  {Sans, 11, false},    SizesToText},
        {"Panel1",  "TPanel",      {200, 8, 97, 225},        "Panel1",
                                   Olive,      Black,  {Sans, 11, false},    Plain},
        {"Memo1",   "QTextEdit",   {208, 16, 41, 209},       Memo1Lines,
                                   Olive,      Navy,   {Palatino, 19, true}, TakesFocus},
        {"Button1", "TButton",     {64, 104, 81, 25},        "Кинуть",
                                   system,     Black,  {Sans, 11, true},     TakesFocus},
        {"Edit1",   "TEdit",       {78, 24, 54, 52},         "777",
                                   system,     Red,    {Palatino, 32, true}, ReadOnly | TakesFocus},
        {"Edit2",   "TEdit",       {24, 280, 65, 21},        "0",
                                   system,     Black,  {Sans, 11, false},    Hidden | TakesFocus},
        {"Edit3",   "TEdit",       {88, 176, 33, 41},        "20",
                                   Teal,       Purple, {Palatino, 24, true}, ReadOnly | TakesFocus},
        {"Memo2",   "QTextEdit",   {243, 16, 49, 209},       Memo2Lines,
                                   Olive,      Navy,   {Palatino, 19, true}, TakesFocus},
        {"Button2", "TButton",     {216, 312, 75, 25},       "Выход",
                                   system,     Black,  {Sans, 11, false},    TakesFocus},
        {"Edit4",   "TEdit",       {24, 312, 65, 21},        "0",
                                   system,     Black,  {Sans, 11, false},    Hidden | TakesFocus},
    };
    // clang-format on
    return table;
}

QString TextOf(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    if (auto* panel = qobject_cast<TPanel*>(control))
        return panel->caption();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* memo = qobject_cast<QTextEdit*>(control))
        return memo->toPlainText();
    if (auto* button = qobject_cast<QPushButton*>(control))
        return button->text();
    return {};
}

// The palette roles a control paints its background and its text with.
std::pair<QPalette::ColorRole, QPalette::ColorRole> ColourRoles(QWidget* control) {
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QTextEdit*>(control))
        return {QPalette::Base, QPalette::Text};
    if (qobject_cast<QPushButton*>(control))
        return {QPalette::Button, QPalette::ButtonText};
    return {QPalette::Window, QPalette::WindowText};
}

// The family name without the foundry the font database may add.
QString BareFamily(const QString& family) {
    const qsizetype foundry = family.indexOf(QLatin1String(" ["));
    return foundry < 0 ? family : family.left(foundry);
}

class Layout : public ::testing::Test {
protected:
    Tchis form{Tchis::OnCreate::Skip};

    QWidget* Find(const char* name) {
        return form.findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    }

    void ShowActive() {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
};

TEST(Fonts, SubstitutesHaveCyrillicLettersAndStandInForMissingFamilies) {
    for (const QString& family : {Sans, Palatino}) {
        QFont font(family);
        font.setPixelSize(11);
        const QString used = BareFamily(QFontInfo(font).family());
        if (used.compare(family, Qt::CaseInsensitive) == 0)
            continue; // installed here: asked for by name, used by name
        const QStringList substitutes = FontSubstitutes(family);
        ASSERT_FALSE(substitutes.isEmpty()) << family.toStdString();
        EXPECT_EQ(used, substitutes.front()) << family.toStdString();
        for (const QString& substitute : substitutes)
            EXPECT_TRUE(QFontDatabase::writingSystems(substitute).contains(QFontDatabase::Cyrillic))
                << substitute.toStdString();
    }
}

// Under a private font set the test sees that set alone.
TEST(Fonts, OnlyTheFontSetIsInstalled) {
    const QStringList starts =
        QString::fromLocal8Bit(qgetenv("TAMBREL_FONT_FAMILIES")).split(u',', Qt::SkipEmptyParts);
    if (starts.isEmpty())
        GTEST_SKIP() << "the machine's own fonts";
    const QStringList families = QFontDatabase::families();
    EXPECT_FALSE(families.isEmpty());
    // Qt's names for the generic families stand beside them.
    const QStringList generic = {"Monospace", "Sans Serif", "Serif"};
    for (const QString& family : families)
        EXPECT_TRUE(generic.contains(family) ||
                    std::any_of(starts.begin(), starts.end(),
                                [&](const QString& start) { return family.startsWith(start); }))
            << family.toStdString();
}

TEST_F(Layout, EveryControlAsTheTableSays) {
    const auto& table = ControlTable();
    ASSERT_EQ(form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), table.size());
    for (const Control& row : table) {
        SCOPED_TRACE(row.Name);
        QWidget* control = Find(row.Name);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), row.Kind);

        EXPECT_EQ(control->pos(), row.Design.topLeft());
        if (row.Flags & SizesToText) {
            EXPECT_EQ(control->size(), control->sizeHint());
        } else {
            EXPECT_EQ(control->size(), row.Design.size());
        }

        EXPECT_EQ(TextOf(control), row.Text);

        const auto [background, foreground] = ColourRoles(control);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            if (row.Background) {
                EXPECT_EQ(control->palette().color(group, background), *row.Background);
            }
            EXPECT_EQ(control->palette().color(group, foreground), row.Foreground);
        }
        if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_TRUE(label->autoFillBackground()) << "labels paint their own background";
        }

        const QFont font = control->font();
        EXPECT_EQ(font.family(), row.Face.Family);
        EXPECT_EQ(font.pixelSize(), row.Face.PixelHeight);
        EXPECT_EQ(font.bold(), row.Face.Bold);
        // Every letter of the text is in the font in use: no empty boxes.
        const QFontMetrics metrics(font);
        for (const char32_t letter : row.Text.toUcs4())
            if (letter != U'\n') {
                EXPECT_TRUE(metrics.inFontUcs4(letter))
                    << "U+" << std::hex << static_cast<unsigned>(letter);
            }

        EXPECT_EQ(control->isVisibleTo(&form), !(row.Flags & Hidden));
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            EXPECT_EQ(edit->isReadOnly(), (row.Flags & ReadOnly) != 0);
        }
        if (auto* memo = qobject_cast<QTextEdit*>(control)) {
            EXPECT_EQ(memo->isReadOnly(), (row.Flags & ReadOnly) != 0);
        }
        EXPECT_EQ((control->focusPolicy() & Qt::TabFocus) != 0, (row.Flags & TakesFocus) != 0);
    }
}

TEST_F(Layout, WindowTitleSizePlaceAndIcon) {
    EXPECT_EQ(form.objectName(), QStringLiteral("chis"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tambrel v1.2"));
    EXPECT_EQ(form.size(), QSize(305, 345));
    EXPECT_EQ(form.ControlsExtent(), QSize(305, 345));
    EXPECT_EQ(form.pos(), QPoint(369, 286));
    EXPECT_EQ(form.font().family(), Sans);
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_FALSE(form.font().bold());
    EXPECT_EQ(form.palette().color(QPalette::WindowText), Black);
    // A sizing border and all title bar buttons: no fixed size is declared.
    EXPECT_EQ(form.minimumSize(), QSize(0, 0));
    EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // The icon: 32 x 32, drawn in colours of the sixteen-colour palette.
    const QList<QSize> sizes = form.windowIcon().availableSizes();
    ASSERT_EQ(sizes.size(), 1);
    EXPECT_EQ(sizes.front(), QSize(32, 32));
    const QImage icon = form.windowIcon().pixmap(32, 32).toImage();
    const std::set<QRgb> palette16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                      0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::set<QRgb> used;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) != 0)
                used.insert(icon.pixel(x, y) & 0xFFFFFF);
    EXPECT_GE(used.size(), 4u);
    for (const QRgb colour : used)
        EXPECT_TRUE(palette16.count(colour)) << std::hex << colour;
}

TEST_F(Layout, StackingLabelsBelowWindowedControlsAndColumnsAbovePanel) {
    const QObjectList children = form.children();
    std::vector<std::string> order;
    for (QObject* child : children)
        if (child->isWidgetType())
            order.push_back(child->objectName().toStdString());
    std::vector<std::string> expected;
    for (const Control& row : ControlTable())
        expected.push_back(row.Name);
    EXPECT_EQ(order, expected);
}

TEST_F(Layout, DesignTextsBeforeAnyHandlerRuns) {
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("777"));
    EXPECT_EQ(form.Edit3->text(), QStringLiteral("20"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Кидайте монету"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("0"));
    EXPECT_EQ(form.Edit4->text(), QStringLiteral("0"));
}

TEST_F(Layout, FieldFlags) {
    EXPECT_TRUE(form.Edit1->hasFrame());
    EXPECT_FALSE(form.Edit3->hasFrame());
    EXPECT_EQ(form.Edit3->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(form.Edit1->accessibleName(), QStringLiteral("Выпавшее число"));
    EXPECT_EQ(form.Edit3->accessibleName(), QStringLiteral("Ваши монеты"));
    for (QTextEdit* column : {form.Memo1, form.Memo2}) {
        SCOPED_TRACE(column->objectName().toStdString());
        EXPECT_EQ(column->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(column->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(column->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(column->lineWrapMode(), QTextEdit::WidgetWidth);
        EXPECT_FALSE(column->acceptRichText());
    }
    EXPECT_TRUE(form.Button1->autoDefault());
    EXPECT_TRUE(form.Button2->autoDefault());
}

// The hidden fields hold the state files' texts byte for byte, one character
// per byte, whatever their length.
TEST_F(Layout, HiddenFieldsKeepLongByteTexts) {
    QByteArray bytes(100000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 % 256);
    for (QLineEdit* field : {form.Edit2, form.Edit4}) {
        field->setText(QString::fromLatin1(bytes));
        EXPECT_EQ(field->text().toLatin1(), bytes) << field->objectName().toStdString();
    }
}

// A hidden TEdit keeps its text without laying it out, and once shown it
// shows the text as it would have in its own echo mode.
TEST(HiddenEdit, ShowsItsTextOnceShown) {
    for (const QLineEdit::EchoMode mode : {QLineEdit::Normal, QLineEdit::Password}) {
        SCOPED_TRACE(mode);
        QWidget window;
        auto* edit = new TEdit(&window);
        edit->setEchoMode(mode);
        edit->hide();
        edit->setText(QStringLiteral("abc"));
        window.show();
        EXPECT_EQ(edit->text(), QStringLiteral("abc"));
        EXPECT_EQ(edit->displayText(), QString()); // nothing to lay out
        edit->show();
        QLineEdit reference;
        reference.setEchoMode(mode);
        reference.setText(QStringLiteral("abc"));
        EXPECT_EQ(edit->echoMode(), mode);
        EXPECT_EQ(edit->displayText(), reference.displayText());
    }
}

TEST_F(Layout, TabCyclesThroughTheFocusableControlsFromButton1) {
    ShowActive();
    EXPECT_EQ(QApplication::focusWidget(), form.Button1);
    const std::vector<QWidget*> chain = {form.Edit1, form.Edit3,   form.Memo2,
                                         form.Memo1, form.Button2, form.Button1};
    for (QWidget* next : chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next)
            << "expected " << next->objectName().toStdString();
    }
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), *it)
            << "expected " << (*it)->objectName().toStdString();
    }
    // Tab moves on out of a column without typing a tab into it.
    EXPECT_EQ(form.Memo2->toPlainText(), Memo2Lines);
    EXPECT_EQ(form.Memo1->toPlainText(), Memo1Lines);
}

TEST_F(Layout, ColumnsTakeTypingAndEnterMakesANewLine) {
    ShowActive();
    form.Memo1->setFocus();
    QTextCursor cursor = form.Memo1->textCursor();
    cursor.movePosition(QTextCursor::End);
    form.Memo1->setTextCursor(cursor);
    QTest::keyClick(form.Memo1, Qt::Key_Return);
    QTest::keyClicks(form.Memo1, QStringLiteral("999"));
    EXPECT_EQ(form.Memo1->toPlainText(), Memo1Lines + QStringLiteral("\n999"));
    EXPECT_EQ(form.Memo1->document()->blockCount(), 9);
}

TEST_F(Layout, EnterAndSpaceOnButton1EachClickOnce) {
    ShowActive();
    QSignalSpy clicks(form.Button1, &QPushButton::clicked);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        clicks.clear();
        QTest::keyClick(form.Button1, key);
        EXPECT_EQ(clicks.count(), 1) << "key " << key;
    }
}

TEST_F(Layout, WindowReturnsToItsSizeAfterResizeAndMaximise) {
    ShowActive();
    form.resize(500, 420);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.size() == QSize(305, 345); }));
    form.resize(200, 100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.size() == QSize(305, 345); }));
    form.showMaximized();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !form.isMaximized() && form.size() == QSize(305, 345); }));
    form.showFullScreen();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !form.isFullScreen() && form.size() == QSize(305, 345); }));
}

TEST_F(Layout, StatusLineWidensToTheRightForALongMessage) {
    const QRect design = form.Label1->geometry();
    form.Label1->setText(QString::fromUtf8(NoWinMessage.data(), NoWinMessage.size()));
    const QRect wide = form.Label1->geometry();
    EXPECT_EQ(wide.topLeft(), QPoint(48, 216));
    EXPECT_GT(wide.width(), design.width());
    EXPECT_EQ(wide.size(), form.Label1->sizeHint());
    form.Label1->setText(QString::fromUtf8(NoCoinsMessage.data(), NoCoinsMessage.size()));
    EXPECT_EQ(form.Label1->pos(), QPoint(48, 216));
    EXPECT_EQ(form.Label1->size(), form.Label1->sizeHint());
    EXPECT_LT(form.Label1->width(), wide.width());
}

// Controls whose boxes meet, other than the background label under them all;
// the same at every scale factor.
TEST_F(Layout, OnlyTheDesignedOverlaps) {
    std::set<std::pair<std::string, std::string>> overlaps;
    const QWidgetList controls = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* a : controls)
        for (QWidget* b : controls)
            if (a != form.Label3 && b != form.Label3 && a->objectName() < b->objectName() &&
                a->isVisibleTo(&form) && b->isVisibleTo(&form) &&
                a->geometry().intersects(b->geometry()))
                overlaps.insert({a->objectName().toStdString(), b->objectName().toStdString()});
    // The status line's top row lies under the coin count's bottom row.
    const std::set<std::pair<std::string, std::string>> designed = {
        {"Edit3", "Label1"}, {"Memo1", "Memo2"}, {"Memo1", "Panel1"}, {"Memo2", "Panel1"}};
    EXPECT_EQ(overlaps, designed);
}

// Texts fit their boxes: nothing is cut off or wrapped. The reel shows every
// three-digit number whole, the coin count every two-digit one, and the board
// reads «111 x 1» to «888 x 40», a row each.
TEST_F(Layout, NoTextIsClipped) {
    for (const auto& [edit, digits] : {std::pair{form.Edit1, 3}, std::pair{form.Edit3, 2}}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        const QFontMetrics metrics(edit->font());
        const int frame = edit->hasFrame() ? 2 : 0;
        const QMargins margins = edit->textMargins();
        const int room = edit->width() - 2 * frame - margins.left() - margins.right() - 2 * 2;
        EXPECT_LE(metrics.horizontalAdvance(edit->text()), room);
        for (char digit = '0'; digit <= '9'; ++digit) {
            const QString number(digits, QLatin1Char(digit));
            EXPECT_LE(metrics.horizontalAdvance(number), room) << number.toStdString();
        }
        EXPECT_LE(metrics.height(), edit->height() - 2 * frame);
    }
    // Each row of the symbol column beside the same row of the multiplier
    // column, one line each.
    form.show();
    std::vector<std::string> rows;
    for (int row = 0; row < 8; ++row) {
        const QTextBlock symbol = form.Memo1->document()->findBlockByNumber(row);
        const QTextBlock multiplier = form.Memo2->document()->findBlockByNumber(row);
        ASSERT_TRUE(symbol.isValid() && multiplier.isValid());
        EXPECT_EQ(symbol.layout()->position().y(), multiplier.layout()->position().y());
        // The symbols end before the multiplier column, which lies on top.
        const QTextLine line = symbol.layout()->lineAt(0);
        EXPECT_LE(form.Memo1->document()->documentMargin() + line.naturalTextWidth(),
                  form.Memo2->x() - form.Memo1->x())
            << symbol.text().toStdString();
        rows.push_back((symbol.text() + QStringLiteral(" ") + multiplier.text()).toStdString());
    }
    const std::vector<std::string> board = {"111 x 1",  "222 x 2",  "333 x 5",  "444 x 10",
                                            "555 x 15", "666 x 20", "777 x 30", "888 x 40"};
    EXPECT_EQ(rows, board);
    for (QPushButton* button : {form.Button1, form.Button2}) {
        const QFontMetrics metrics(button->font());
        EXPECT_LE(metrics.horizontalAdvance(button->text()) + 8, button->width());
        EXPECT_LE(metrics.height(), button->height() - 4);
    }
    for (QTextEdit* column : {form.Memo1, form.Memo2}) {
        SCOPED_TRACE(column->objectName().toStdString());
        form.show();
        QTextDocument* document = column->document();
        document->adjustSize();
        document->setTextWidth(column->viewport()->width());
        ASSERT_EQ(document->blockCount(), 8);
        const QTextBlock last = document->lastBlock();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();
        // The last row's baseline, and the digits above it, lie inside the column.
        const QTextLine line = last.layout()->lineAt(0);
        const qreal baseline = last.layout()->position().y() + line.y() + line.ascent();
        EXPECT_LE(baseline, column->viewport()->height());
    }
}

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
    EXPECT_EQ(window->text(QAccessible::Name), "Tambrel v1.2");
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

// ---- Pictures of the window ----

// Colours with the tolerance of anti-aliased edges.
bool Near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether `c` is purple text's anti-aliased edge on teal: both have blue 128,
// and red and green trade places along a blending curve (r/128)^y + (g/128)^y
// = 1, whose exponent y is the text's gamma. Qt 6.4 blends linearly (y = 1:
// r + g = 128), Qt 6.8 with a gamma of about 1.7; any from 1 to 2.4 is a
// blend. A grey, black or white pixel of a border is not, whatever its blue.
bool TealToPurple(QColor c) {
    constexpr double Tolerance = 8.0 / 128;
    if (std::abs(c.blue() - 128) > 4 || c.red() > 132 || c.green() > 132)
        return false;
    const auto curve = [c](double gamma) {
        return std::pow(c.red() / 128.0, gamma) + std::pow(c.green() / 128.0, gamma);
    };
    return curve(1.0) >= 1 - Tolerance && curve(2.4) <= 1 + Tolerance;
}

// Counts the pixels in `box` (window pixels at the scale factor 1) that
// satisfy `test`.
int CountIn(const QImage& image, QRect box, const std::function<bool(QColor)>& test) {
    int count = 0;
    const QRect device(box.topLeft() * Scale, box.size() * Scale);
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            if (test(image.pixelColor(x, y)))
                ++count;
    return count;
}

// The lowest device pixel row in `box` holding a pixel that satisfies
// `test`, or -1.
int LowestRow(const QImage& image, QRect box, const std::function<bool(QColor)>& test) {
    const QRect device(box.topLeft() * Scale, box.size() * Scale);
    for (int y = device.bottom(); y >= device.top(); --y)
        for (int x = device.left(); x <= device.right(); ++x)
            if (test(image.pixelColor(x, y)))
                return y;
    return -1;
}

QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x * Scale, y * Scale);
}

int Brightness(QColor colour) {
    return colour.red() + colour.green() + colour.blue();
}

// The points that prove the layout, in a picture of the client area.
void ExpectLayoutPixels(const QImage& image) {
    ASSERT_EQ(image.size(), QSize(305, 345) * Scale);
    const auto is = [](QColor colour, int tolerance = 24) {
        return [colour, tolerance](QColor c) { return Near(c, colour, tolerance); };
    };
    const auto isExactly = [](QColor colour) { return [colour](QColor c) { return c == colour; }; };

    // The teal background: corners and open ground.
    for (const QPoint point : {QPoint(0, 0), QPoint(304, 0), QPoint(0, 344), QPoint(304, 344),
                               QPoint(10, 140), QPoint(150, 300), QPoint(190, 60)})
        EXPECT_EQ(At(image, point.x(), point.y()), Teal) << point.x() << "," << point.y();

    // Nothing is painted where the hidden fields lie.
    const QRect edit2(24, 280, 65, 21), edit4(24, 312, 65, 21);
    EXPECT_EQ(CountIn(image, edit2, isExactly(Teal)),
              edit2.width() * edit2.height() * Scale * Scale);
    EXPECT_EQ(CountIn(image, edit4, isExactly(Teal)),
              edit4.width() * edit4.height() * Scale * Scale);

    // The olive board: the panel's face beside the columns, the columns'
    // ground between their navy figures.
    EXPECT_EQ(At(image, 205, 120), Olive);
    EXPECT_EQ(At(image, 293, 120), Olive);
    const QRect memo1(208, 16, 41, 209), memo2(249, 16, 43, 209);
    EXPECT_GT(CountIn(image, memo1, isExactly(Olive)),
              memo1.width() * memo1.height() * Scale * Scale / 2);
    EXPECT_GT(CountIn(image, memo2, isExactly(Olive)),
              memo2.width() * memo2.height() * Scale * Scale / 2);
    EXPECT_EQ(CountIn(image, memo1, is(Teal)), 0);
    // Each of the eight rows of both columns has navy figures standing on
    // baselines one row pitch apart; the lowest row is whole, above the
    // columns' bottom edge.
    for (const QRect column : {QRect(208, 16, 35, 209), QRect(249, 16, 43, 209)}) {
        SCOPED_TRACE(column.left());
        std::vector<int> baselines;
        for (int row = 0; row < 8; ++row) {
            const QRect band(column.left(), 17 + 26 * row, column.width(), 26);
            EXPECT_GT(CountIn(image, band, is(Navy)), 20 * Scale * Scale) << "row " << row;
            baselines.push_back(LowestRow(image, band, is(Navy)) - band.top() * Scale);
        }
        for (int row = 1; row < 8; ++row)
            EXPECT_LE(std::abs(baselines[row] - baselines[0]), Scale - 1) << "row " << row;
    }
    EXPECT_EQ(CountIn(image, {208, 224, 84, 1}, is(Navy)), 0);

    // The panel's sunken border (dark above and left, light below and right)
    // and its raised bevel inside (light above and left, dark below and right).
    EXPECT_LT(Brightness(At(image, 200, 100)), Brightness(At(image, 296, 100)));
    EXPECT_LT(Brightness(At(image, 250, 8)), Brightness(At(image, 250, 232)));
    EXPECT_GT(Brightness(At(image, 202, 100)), Brightness(At(image, 294, 100)));

    // Red figures inside the reel, and all red there: the number is not cut.
    const QRect reel(78, 24, 54, 52);
    const auto red = [](QColor c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; };
    EXPECT_GT(CountIn(image, reel, red), 150 * Scale * Scale);
    EXPECT_EQ(CountIn(image, {0, 0, 305, 345}, red),
              CountIn(image, reel.adjusted(2, 2, -2, -2), red));
    // Three whole figures: three runs of columns holding red, equally wide.
    std::vector<int> runs;
    bool inRun = false;
    for (int x = reel.left() * Scale; x < (reel.right() + 1) * Scale; ++x) {
        bool any = false;
        for (int y = reel.top() * Scale; y < (reel.bottom() + 1) * Scale && !any; ++y)
            any = red(image.pixelColor(x, y));
        if (any && !inRun)
            runs.push_back(0);
        if (any)
            ++runs.back();
        inRun = any;
    }
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_LE(std::abs(runs[0] - runs[1]), Scale);
    EXPECT_LE(std::abs(runs[2] - runs[1]), Scale);
    EXPECT_EQ(CountIn(image, {80, 26, 1, 48}, red), 0) << "a figure touches the reel's left edge";
    EXPECT_EQ(CountIn(image, {129, 26, 1, 48}, red), 0) << "a figure touches the reel's right edge";
    EXPECT_NE(At(image, 78, 24), Teal) << "the reel's border";

    // White letters in the coin caption, purple figures in the coin count,
    // and nowhere else.
    EXPECT_GT(CountIn(image, {32, 152, 145, 18}, is(White, 40)), 60 * Scale * Scale);
    const QRect coins(88, 176, 33, 41);
    EXPECT_GT(CountIn(image, coins, is(Purple)), 80 * Scale * Scale);
    EXPECT_EQ(CountIn(image, {0, 0, 305, 345}, is(Purple)), CountIn(image, coins, is(Purple)));
    // No border around the coin count: only teal, purple and their blends.
    EXPECT_EQ(CountIn(image, coins, TealToPurple), coins.width() * coins.height() * Scale * Scale);
    // Black letters in the status line and the maker's mark.
    EXPECT_GT(CountIn(image, {48, 216, 81, 13}, is(Black, 60)), 30 * Scale * Scale);
    EXPECT_GT(CountIn(image, {264, 240, 30, 13}, is(Black, 60)), 15 * Scale * Scale);
    // The buttons are painted on their own faces.
    EXPECT_EQ(CountIn(image, {66, 106, 77, 21}, isExactly(Teal)), 0);
    EXPECT_EQ(CountIn(image, {218, 314, 71, 21}, isExactly(Teal)), 0);
}

// Pictures taken under a private font set (TAMBREL_FONT_SET) are named after it.
std::string OutputPath(const std::string& name) {
    const QByteArray set = qgetenv("TAMBREL_FONT_SET");
    const std::string fonts = set.isEmpty() ? "" : "_fonts_" + set.toStdString();
    return std::string(TAMBREL_TEST_OUTPUT_DIR) + "/" + name + fonts + ScaleSuffix + ".png";
}

TEST_F(Layout, OffscreenPicture) {
    form.show();
    const QImage image = form.grab().toImage();
    const std::string path = OutputPath("layout_offscreen");
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
    ExpectLayoutPixels(image);
}

// The ink of a text in `box` (window pixels at the scale factor 1): the sum,
// over its device pixels, of how far each lies from the ground's colour
// towards the text's (from 0 to 1), in window pixels.
double Ink(const QImage& image, QRect box, QColor text, QColor ground) {
    const double r = text.red() - ground.red(), g = text.green() - ground.green(),
                 b = text.blue() - ground.blue();
    const double length = r * r + g * g + b * b;
    double ink = 0;
    const QRect device(box.topLeft() * Scale, box.size() * Scale);
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double along = ((c.red() - ground.red()) * r + (c.green() - ground.green()) * g +
                                  (c.blue() - ground.blue()) * b) /
                                 length;
            ink += std::clamp(along, 0.0, 1.0);
        }
    return ink / (Scale * Scale);
}

struct TextInkCase {
    const char* Text;
    QRect Box;
    QColor Colour, Ground;
    double Ink;       // at the scale factor 1, as Debian 12 draws it
    double InkScale2; // at the scale factor 2
};

// Each text of the window in the weight of the design's faces: its ink within
// a tenth of what Debian 12 draws, so that edges may fall otherwise (another
// FreeType, another blending of edges) but a heavier or lighter face cannot
// pass. Under the design's fonts alone.
TEST_F(Layout, EveryTextInTheWeightOfTheDesignsFaces) {
    if (qgetenv("TAMBREL_FONT_SET") != "design")
        GTEST_SKIP() << "the figures are those of the design's fonts (TAMBREL_FONT_SET=design)";
    constexpr double Tolerance = 0.10;
    const TextInkCase cases[] = {
        {"Ваши монеты по 5 руб.", {32, 152, 145, 18}, White, Teal, 360.5, 358.9},
        {"20", {88, 176, 33, 41}, Purple, Teal, 161.8, 163.2},
        {"Кидайте монету", {48, 216, 81, 13}, Black, Teal, 188.6, 186.5},
        {"©ZUV", {264, 240, 30, 13}, Black, Teal, 80.0, 80.9},
        {"111 … 888", {208, 16, 41, 209}, Navy, Olive, 1237.5, 1240.9},
        {"x 1 … x 40", {249, 16, 43, 209}, Navy, Olive, 751.3, 753.0},
        {"777", {80, 26, 50, 48}, Red, White, 314.1, 310.6},
    };
    form.show();
    const QImage image = form.grab().toImage();
    for (const TextInkCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const double want = Scale == 1 ? c.Ink : c.InkScale2;
        const double ink = Ink(image, c.Box, c.Colour, c.Ground);
        EXPECT_NEAR(ink, want, want * Tolerance)
            << "the ink of «" << c.Text << "» is " << ink << " pixels, not " << want << " ± "
            << Tolerance * 100 << " %";
    }
}

// ---- The real window, on a private X display with a window manager ----

struct Geometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// A dark desktop theme: GTK's own platform theme for Qt, as GNOME, Xfce and
// Cinnamon load it, with GTK's dark Adwaita.
// GTK sets the program's locale from the environment when the theme loads,
// so the environment has a UTF-8 locale, as a desktop session's has: in the
// C locale Qt 6.8 then writes a Cyrillic title's WM_NAME as Latin-1 bytes.
const std::vector<std::string> DarkTheme = {"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark",
                                            "LC_ALL=C.UTF-8"};

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDesktop(1600, 1400));
        ASSERT_NO_FATAL_FAILURE(StartWindow({}, {}, "Tambrel v1.2"));
    }

    void StartDesktop(int width, int height, const std::string& suffix = "") {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        try {
            session_ = std::make_unique<XSession>(XSession::Options{
                .ScreenWidth = width,
                .ScreenHeight = height,
                .WindowManagerConfig = TAMBREL_LAYOUT_OPENBOX_CONFIG,
                .Name = std::string(test->test_suite_name()) + "." + test->name() + ScaleSuffix +
                        suffix,
                .Screenshots = TAMBREL_TEST_OUTPUT_DIR,
            });
        } catch (const std::exception& failure) {
            FAIL() << failure.what();
        }
    }

    // Starts layout_window with `arguments` (none: the main window) and
    // `environment`, at this build's scale factor unless `environment` sets
    // one, and waits for its window titled `title`.
    void StartWindow(const std::vector<std::string>& arguments,
                     const std::vector<std::string>& environment, const std::string& title) {
        std::vector<std::string> added = {"QT_QPA_PLATFORM=xcb"};
        if (Scale != 1)
            added.push_back("QT_SCALE_FACTOR=" + std::to_string(Scale));
        added.insert(added.end(), environment.begin(), environment.end());
        std::vector<std::string> command = {TAMBREL_LAYOUT_WINDOW};
        command.insert(command.end(), arguments.begin(), arguments.end());
        id_.clear();
        reported_ = 0;
        window_ = session_->Start(command, added);
        if (arguments.empty()) {
            ASSERT_TRUE(window_->WaitForLine("shown", 20s))
                << Explain("the window program did not report its window shown within 20 s");
        }
        const XSession::Window found = session_->WaitForWindow(title, *window_, 20s);
        ASSERT_FALSE(found.Id.empty()) << found.Report;
        id_ = found.Id;
    }

    // Ends the window program and waits until its window is gone.
    void StopWindow() {
        const std::string id = id_;
        window_.reset();
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < deadline;) {
            if (session_->Run({"xwininfo", "-id", id}).ExitCode != 0)
                break;
            std::this_thread::sleep_for(20ms);
        }
    }

    // The window program's complaints, when a test failed without a wait
    // that explained itself.
    void TearDown() override {
        if (HasFailure() && window_ != nullptr) {
            std::ostringstream errors;
            errors << std::ifstream(window_->ErrorFile()).rdbuf();
            if (!errors.str().empty())
                std::cerr << "the window program's standard error:\n" << errors.str();
            std::cerr << "the window program's reports:";
            for (const std::string& line : window_->Lines())
                std::cerr << ' ' << line << ';';
            std::cerr << '\n';
        }
    }

    // What a wait for the window or its controls says when it gives up.
    std::string Explain(const std::string& what) const { return session_->Explain(*window_, what); }

    std::string Info(const std::string& id) {
        return session_->Run({"xwininfo", "-id", id}).Output;
    }

    static int Field(const std::string& info, const std::string& name) {
        const std::size_t at = info.find(name + ":");
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + name.size() + 1));
    }

    // The client area on the screen, and the outer top-left corner of the
    // frame around it.
    Geometry Client() {
        const std::string info = Info(id_);
        return {Field(info, "Absolute upper-left X"), Field(info, "Absolute upper-left Y"),
                Field(info, "Width"), Field(info, "Height")};
    }
    QPoint FrameCorner() {
        const std::string info = Info(id_);
        return {Field(info, "Absolute upper-left X") - Field(info, "Relative upper-left X"),
                Field(info, "Absolute upper-left Y") - Field(info, "Relative upper-left Y")};
    }

    bool SizeBecomes(int width, int height, std::chrono::milliseconds timeout = 5s) {
        for (auto deadline = std::chrono::steady_clock::now() + timeout;
             std::chrono::steady_clock::now() < deadline;) {
            const Geometry now = Client();
            if (now.Width == width && now.Height == height)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Waits until the window has taken a size other than its own, and then
    // its own size again.
    void ExpectSizeComesBack(const char* what) {
        SCOPED_TRACE(what);
        bool changed = false;
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             !changed && std::chrono::steady_clock::now() < deadline;) {
            const auto lines = window_->Lines();
            for (std::size_t i = reported_; i < lines.size(); ++i)
                changed = changed ||
                          (lines[i].rfind("size ", 0) == 0 && lines[i] != "size 305x345") ||
                          lines[i] == "maximized";
            if (!changed)
                std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(changed) << Explain("the window never took another size");
        EXPECT_TRUE(SizeBecomes(305 * Scale, 345 * Scale))
            << Explain("the window's client area did not come back to its own size");
        EXPECT_TRUE(window_->WaitForLine("size 305x345", 2s))
            << Explain("the window program did not report its own size again");
        reported_ = window_->Lines().size();
        EXPECT_EQ(session_->Run({"xprop", "-id", id_, "_NET_WM_STATE"}).Output.find("MAXIMIZED"),
                  std::string::npos);
    }

    // The window's frame on the screen, from the window manager's frame
    // extents: left, right, top, bottom.
    QRect Frame() {
        const Geometry client = Client();
        const std::string extents =
            session_->Run({"xprop", "-id", id_, "_NET_FRAME_EXTENTS"}).Output;
        int left = 0, right = 0, top = 0, bottom = 0;
        const std::size_t at = extents.find('=');
        if (at != std::string::npos)
            std::sscanf(extents.c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
        return {client.X - left, client.Y - top, client.Width + left + right,
                client.Height + top + bottom};
    }

    // A screenshot of the client area once it has painted itself; for a
    // window other than the main one, once it is there at all.
    QImage Screenshot(const std::string& path, bool mainWindow = true) {
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < deadline;) {
            session_->Run({"import", "-window", id_, path});
            QImage image(QString::fromStdString(path));
            // Painted once the controls show: the reel's red figures.
            if (!image.isNull() && image.pixelColor(0, 0) == Teal &&
                CountIn(image, {78, 24, 54, 52}, [](QColor c) { return c == Red; }) > 0)
                return image;
            if (!image.isNull() && !mainWindow)
                return image;
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    std::unique_ptr<XSession> session_;
    std::unique_ptr<ChildProcess> window_;
    std::string id_;
    std::size_t reported_ = 0;
};

TEST_F(RealWindow, ScreenshotAndPlace) {
    EXPECT_EQ(FrameCorner(), QPoint(369, 286) * Scale);
    const Geometry client = Client();
    EXPECT_EQ(client.Width, 305 * Scale);
    EXPECT_EQ(client.Height, 345 * Scale);
    const std::string path = OutputPath("layout_window");
    const QImage image = Screenshot(path);
    ASSERT_FALSE(image.isNull()) << Explain("no screenshot of the painted window in " + path);
    ExpectLayoutPixels(image);
}

TEST_F(RealWindow, Button1HasTheFocusAndEnterAndSpaceClickIt) {
    for (const char* key : {"space", "Return", "KP_Enter"}) {
        SCOPED_TRACE(key);
        session_->Run({"xdotool", "key", key});
        EXPECT_TRUE(window_->WaitForLine("Button1 clicked", 5s))
            << Explain(std::string("Button1 did not report a click on ") + key);
    }
    std::this_thread::sleep_for(200ms);
    const auto lines = window_->Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Button1 clicked"), 3);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Button2 clicked"), 0);
}

TEST_F(RealWindow, SizeComesBackAfterResizeMaximiseAndDrag) {
    reported_ = window_->Lines().size();
    session_->Run(
        {"xdotool", "windowsize", id_, std::to_string(420 * Scale), std::to_string(400 * Scale)});
    ExpectSizeComesBack("resize request");

    session_->Run({"xdotool", "windowactivate", "--sync", id_});
    session_->Run({"xdotool", "key", "alt+F10"});
    ExpectSizeComesBack("maximise");
    // Back at its place; at the scale factor 2 the client area's place may be
    // rounded by one screen pixel, since the frame's one-pixel border is not
    // scaled.
    EXPECT_LE((FrameCorner() - QPoint(369, 286) * Scale).manhattanLength(), Scale - 1)
        << "the window went back to its place";

    // Drag the grip at the right end of the frame's bottom edge outwards.
    const Geometry client = Client();
    const int x = client.X + client.Width - 10;
    const int y = client.Y + client.Height + 2;
    session_->Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
    for (int step = 1; step <= 4; ++step) {
        session_->Run(
            {"xdotool", "mousemove", std::to_string(x + 15 * step), std::to_string(y + 15 * step)});
        std::this_thread::sleep_for(20ms);
    }
    session_->Run({"xdotool", "mouseup", "1"});
    ExpectSizeComesBack("border drag");
}

// ---- Desktops other than the one the window is drawn on ----

// On a screen too small for the window at its place, scaled as a player's
// small screen is, the window moves up and left just enough to lie wholly on
// the screen, and the dialogs stand centred on it.
TEST_F(RealWindow, SmallScaledScreensKeepTheWindowsOnTheScreen) {
    if (Scale != 1)
        GTEST_SKIP() << "each case sets its own scale factor";
    StopWindow();
    struct Screen {
        int width, height;
        const char* scale;
        double factor;
    };
    const std::vector<Screen> screens = {{1366, 768, "1.25", 1.25}, {1280, 1024, "2", 2}};
    for (const Screen& screen : screens) {
        const std::string name =
            std::to_string(screen.width) + "x" + std::to_string(screen.height) + "_" + screen.scale;
        SCOPED_TRACE(name);
        window_.reset();
        ASSERT_NO_FATAL_FAILURE(StartDesktop(screen.width, screen.height, "_" + name));
        const std::vector<std::string> scaled = {std::string("QT_SCALE_FACTOR=") + screen.scale};
        ASSERT_NO_FATAL_FAILURE(StartWindow({}, scaled, "Tambrel v1.2"));
        // Placed again once framed: wait until the frame stands still.
        QRect frame, before;
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(300ms);
            frame = Frame();
            if (frame == before)
                break;
            before = frame;
        }
        session_->Run({"import", "-window", "root", OutputPath("small_screen_" + name)});
        const QRect area(0, 0, screen.width, screen.height);
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Moved no further than it must: the design's left edge where the
        // window fits across, an edge of the screen where it does not.
        const int designX = static_cast<int>(369 * screen.factor);
        const int designY = static_cast<int>(286 * screen.factor);
        if (designX + frame.width() <= screen.width) {
            EXPECT_LE(std::abs(frame.x() - designX), 2);
        } else {
            EXPECT_LE(screen.width - (frame.x() + frame.width()), 3);
        }
        EXPECT_LT(frame.y(), designY);
        EXPECT_LE(screen.height - (frame.y() + frame.height()), 3);

        // Both buttons can be reached: «Выход» lies on the screen.
        const Geometry client = Client();
        EXPECT_LE(client.Y + static_cast<int>(337 * screen.factor), screen.height);
        StopWindow();

        const std::vector<std::pair<std::string, std::string>> dialogs = {
            {"inputbox", "Добро пожаловать!"}, {"errorbox", "Tambrel"}};
        for (const auto& [mode, title] : dialogs) {
            SCOPED_TRACE(mode);
            ASSERT_NO_FATAL_FAILURE(StartWindow({mode}, scaled, title));
            std::this_thread::sleep_for(300ms);
            const QRect box = Frame();
            session_->Run(
                {"import", "-window", "root", OutputPath("small_screen_" + name + "_" + mode)});
            EXPECT_TRUE(area.contains(box))
                << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
            EXPECT_LE(std::abs(box.center().x() - area.center().x()), 12 * screen.factor);
            EXPECT_LE(std::abs(box.center().y() - area.center().y()), 30 * screen.factor);
            StopWindow();
        }
    }
}

// The contrast ratio of two colours, as the web's accessibility guidelines
// define it: from 1 (the same) to 21 (black on white).
double Contrast(QColor a, QColor b) {
    const auto luminance = [](QColor c) {
        const auto channel = [](int value) {
            const double v = value / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highest contrast between `ground` and any pixel in `box`: that of the
// text drawn on it.
double TextContrast(const QImage& image, QRect box, QColor ground) {
    double best = 1;
    const QRect device(box.topLeft() * Scale, box.size() * Scale);
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            best = std::max(best, Contrast(image.pixelColor(x, y), ground));
    return best;
}

int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// Under a dark desktop theme the window keeps the light faces it is drawn
// for: pixel for pixel the window without a theme, its captions and the
// reel's figures as readable as there.
TEST_F(RealWindow, ADarkDesktopThemeLeavesTheWindowAsItIs) {
    const QImage plain = Screenshot(OutputPath("layout_window_plain"));
    ASSERT_FALSE(plain.isNull()) << Explain("no screenshot of the window without a theme");
    StopWindow();
    ASSERT_NO_FATAL_FAILURE(StartWindow({}, DarkTheme, "Tambrel v1.2"));
    const std::string path = OutputPath("layout_window_dark_theme");
    const QImage dark = Screenshot(path);
    ASSERT_FALSE(dark.isNull()) << Explain("no screenshot of the window under the dark theme");
    ExpectLayoutPixels(dark);
    EXPECT_EQ(DifferentPixels(plain, dark), 0) << "see " << path;

    struct Text {
        const char* name;
        QRect box;      // where the text is drawn, in window pixels
        QPoint ground;  // a pixel of the face it is drawn on
        double atLeast; // the contrast it must reach
    };
    const std::vector<Text> texts = {
        {"Button1", {68, 108, 73, 17}, {66, 106}, 4.5},
        {"Button2", {220, 316, 67, 17}, {218, 314}, 4.5},
        {"Edit1", {80, 26, 50, 48}, {80, 26}, 3.99}, // red on white: 4.0
    };
    for (const Text& text : texts) {
        const QColor ground = At(dark, text.ground.x(), text.ground.y());
        EXPECT_GE(TextContrast(dark, text.box, ground), text.atLeast)
            << text.name << " on " << ground.name().toStdString();
    }
}

// The stake dialog and the error box keep the light palette too.
TEST_F(RealWindow, ADarkDesktopThemeLeavesTheDialogsLight) {
    StopWindow();
    const std::vector<std::pair<std::string, std::string>> dialogs = {
        {"inputbox", "Добро пожаловать!"}, {"errorbox", "Tambrel"}};
    for (const auto& [mode, title] : dialogs) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(StartWindow({mode}, DarkTheme, title));
        std::this_thread::sleep_for(300ms); // painted
        const std::string path = OutputPath("dialog_" + mode + "_dark_theme");
        const QImage image = Screenshot(path, false);
        ASSERT_FALSE(image.isNull()) << Explain("no screenshot of the dialog");
        EXPECT_EQ(image.pixelColor(2, 2), QColor(0xef, 0xef, 0xef)) << "see " << path;
        StopWindow();
    }
}

// The dialogs' title bars: neither minimise nor maximise, as the window
// tells the window manager (the Motif hints, which openbox takes for
// everything but minimising and its buttons) and as the window manager then
// allows, and room for the whole title in the title font of the window
// manager's settings.
TEST_F(RealWindow, DialogsHaveNoMinimiseOrMaximiseAndFitTheirTitle) {
    StopWindow();
    QFont titleFont(QStringLiteral("DejaVu Sans")); // as layout_openbox.xml sets it
    titleFont.setPointSize(10);
    titleFont.setBold(true);
    const std::vector<std::pair<std::string, std::string>> dialogs = {
        {"inputbox", "Добро пожаловать!"}, {"errorbox", "Tambrel"}};
    for (const auto& [mode, title] : dialogs) {
        SCOPED_TRACE(mode);
        ASSERT_NO_FATAL_FAILURE(StartWindow({mode}, {}, title));
        const std::string hints = session_->Run({"xprop", "-id", id_, "_MOTIF_WM_HINTS"}).Output;
        unsigned flags = 0, functions = 0, decorations = 0;
        const std::size_t at = hints.find('=');
        ASSERT_NE(at, std::string::npos) << hints;
        std::sscanf(hints.c_str() + at + 1, " %x, %x, %x", &flags, &functions, &decorations);
        constexpr unsigned All = 1, Minimize = 8, Maximize = 16;
        EXPECT_TRUE(flags & 1) << "the window names its functions: " << hints;
        EXPECT_EQ(functions & (All | Minimize | Maximize), 0u) << hints;
        EXPECT_EQ(decorations & (All | 32 | 64), 0u) << hints;
        const std::string actions =
            session_->Run({"xprop", "-id", id_, "_NET_WM_ALLOWED_ACTIONS"}).Output;
        EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;

        // The title, and beside it the window's icon and the three buttons
        // openbox draws all the same (layout_openbox.xml: NLIMC), each about
        // as wide as the title bar is high, and their margins.
        const QRect frame = Frame();
        const int bar = Client().Y - frame.top();
        const int needed =
            QFontMetrics(titleFont).horizontalAdvance(QString::fromStdString(title)) + 5 * bar;
        EXPECT_GE(frame.width(), needed) << "title bar " << bar << " high";
        session_->Run({"import", "-window", "root", OutputPath("dialog_" + mode + "_title")});
        StopWindow();
    }
}

} // namespace
