// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// What the tests of the main window's layout share, offscreen and on a real
// display: the scale factor they are built for (TAMBREL_TEST_SCALE), the
// design's colours and fonts, the control table, a window to look at, and
// the points of a picture of the window that prove its layout.
#pragma once

#include "Unit1.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef TAMBREL_TEST_SCALE
#define TAMBREL_TEST_SCALE 1
#endif

namespace layouttest {

inline constexpr int Scale = TAMBREL_TEST_SCALE;
inline const char* const ScaleSuffix = Scale == 1 ? "" : "_scale2";

inline const QColor Teal(0, 128, 128);
inline const QColor Olive(128, 128, 0);
inline const QColor Navy(0, 0, 128);
inline const QColor Purple(128, 0, 128);
inline const QColor Red(255, 0, 0);
inline const QColor White(255, 255, 255);
inline const QColor Black(0, 0, 0);

inline const QString Sans = QStringLiteral("MS Sans Serif");
inline const QString Palatino = QStringLiteral("Palatino Linotype");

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

inline const QString Memo1Lines = QStringLiteral("111\n222\n333\n444\n555\n666\n777\n888");
inline const QString Memo2Lines = QStringLiteral("x 1\nx 2\nx 5\nx 10\nx 15\nx 20\nx 30\nx 40");

inline const std::vector<Control>& ControlTable() {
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

// ---- Pictures of the window ----

// Colours with the tolerance of anti-aliased edges.
inline bool Near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether `c` is purple text's anti-aliased edge on teal: both have blue 128,
// and red and green trade places along a blending curve (r/128)^y + (g/128)^y
// = 1, whose exponent y is the text's gamma. Qt 6.4 blends linearly (y = 1:
// r + g = 128), Qt 6.8 with a gamma of about 1.7; any from 1 to 2.4 is a
// blend. A grey, black or white pixel of a border is not, whatever its blue.
inline bool TealToPurple(QColor c) {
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
inline int CountIn(const QImage& image, QRect box, const std::function<bool(QColor)>& test) {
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
inline int LowestRow(const QImage& image, QRect box, const std::function<bool(QColor)>& test) {
    const QRect device(box.topLeft() * Scale, box.size() * Scale);
    for (int y = device.bottom(); y >= device.top(); --y)
        for (int x = device.left(); x <= device.right(); ++x)
            if (test(image.pixelColor(x, y)))
                return y;
    return -1;
}

inline QColor At(const QImage& image, int x, int y) {
    return image.pixelColor(x * Scale, y * Scale);
}

inline int Brightness(QColor colour) {
    return colour.red() + colour.green() + colour.blue();
}

// The points that prove the layout, in a picture of the client area.
inline void ExpectLayoutPixels(const QImage& image) {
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
inline std::string OutputPath(const std::string& name) {
    const QByteArray set = qgetenv("TAMBREL_FONT_SET");
    const std::string fonts = set.isEmpty() ? "" : "_fonts_" + set.toStdString();
    return std::string(TAMBREL_TEST_OUTPUT_DIR) + "/" + name + fonts + ScaleSuffix + ".png";
}

} // namespace layouttest
