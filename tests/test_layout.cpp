// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The main window's layout: every control's place, texts, colours, fonts and
// flags; the focus chain; the keys of the buttons; the fixed size; and a
// picture that proves what is painted where, all on the offscreen platform.
// Built twice: at the scale factor 1 and at 2 (TAMBREL_TEST_SCALE), where the
// same layout must come out evenly scaled, with nothing clipped. What a
// screen reader is told of the window is test_accessibility_window.cpp's,
// built into the same program; the real window on a display is
// desktop/test_layout_window.cpp's.
#include "Controls.h"
#include "Fonts.h"
#include "Forms.h"
#include "LayoutTestSupport.h"
#include "QtTestSupport.h"
#include "Rules.h"
#include "Unit1.h"

#include <gtest/gtest.h>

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

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace layouttest;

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
    // The design's title, literally (Titles.h holds it for everyone else).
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

} // namespace
