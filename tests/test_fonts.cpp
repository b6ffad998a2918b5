// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The families that stand in for the ones the layouts name, and the font a
// control's texts are drawn in to fit its box, under a private font set
// (fontset_without_cyrillic.conf): DejaVu alone, where DejaVu Sans comes out
// as FreeSans, a substitute of the dialog font, without Cyrillic letters.
#include "Fonts.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <functional>
#include <string>

namespace {

// Before the application exists, which reads the font set once.
[[maybe_unused]] const bool fontSet = qputenv("FONTCONFIG_FILE", TAMBREL_FONTS_CONF);

[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "test_fonts"});

const QString Sans = QStringLiteral("MS Sans Serif");
const QString Palatino = QStringLiteral("Palatino Linotype");

TEST(FontSubstitutes, AreTheListedFamiliesWithCyrillicLetters) {
    // The font set is as this test needs it.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("FreeSans")));
    ASSERT_FALSE(QFontDatabase::writingSystems(QStringLiteral("FreeSans"))
                     .contains(QFontDatabase::Cyrillic));
    ASSERT_TRUE(QFontDatabase::writingSystems(QStringLiteral("DejaVu Serif"))
                    .contains(QFontDatabase::Cyrillic));

    EXPECT_EQ(FontSubstitutes(Sans), QStringList());
    EXPECT_EQ(FontSubstitutes(Palatino), QStringList{QStringLiteral("DejaVu Serif")});
    EXPECT_EQ(FontSubstitutes(QStringLiteral("DejaVu Serif")), QStringList());
}

// ---- The fitting font

struct Fit {
    std::string label;
    // What fits, given the pixel size the design comes out in.
    std::function<bool(const QFont&, int designed)> fits;
    QString family;
    int lessThanDesigned; // the pixel size, as so many below the designed one
    int pixels;           // or, where not 0, the pixel size itself
};

void PrintTo(const Fit& c, std::ostream* os) {
    *os << c.label;
}

class FittingFonts : public testing::TestWithParam<Fit> {};

// The Palatino design at 20 pixels: it comes out in a stand-in face, and its
// substitute here is DejaVu Serif.
TEST_P(FittingFonts, AreTheDesignElseASubstituteElseTheLargestSizeThatFits) {
    const Fit& c = GetParam();
    QFont design(Palatino);
    design.setBold(true);
    design.setPixelSize(20);
    const int designed = QFontInfo(design).pixelSize();
    ASSERT_GT(designed, 5);
    int tried = 0;
    const QFont fitting = FittingFont(design, [&](const QFont& font) {
        ++tried;
        return c.fits(font, designed);
    });
    EXPECT_EQ(fitting.family(), c.family);
    EXPECT_EQ(fitting.pixelSize(), c.pixels != 0 ? c.pixels : designed - c.lessThanDesigned);
    EXPECT_TRUE(fitting.bold());
    EXPECT_GT(tried, 0);
}

bool BySize(const QFont& font, int largest) {
    return font.pixelSize() <= largest;
}

INSTANTIATE_TEST_SUITE_P(
    Fits, FittingFonts,
    testing::Values(Fit{"TheDesign", [](const QFont&, int) { return true; }, Palatino, 0, 0},
                    Fit{"ASubstituteAtTheDesignedSize",
                        [](const QFont& font, int) { return font.family() == "DejaVu Serif"; },
                        "DejaVu Serif", 0, 0},
                    Fit{"OnePixelLess",
                        [](const QFont& font, int designed) { return BySize(font, designed - 1); },
                        Palatino, 1, 0},
                    Fit{"FivePixelsLess",
                        [](const QFont& font, int designed) { return BySize(font, designed - 5); },
                        Palatino, 5, 0},
                    // Where nothing fits, the smallest size tried.
                    Fit{"Nothing", [](const QFont&, int) { return false; }, Palatino, 0, 2}),
    [](const testing::TestParamInfo<Fit>& info) { return info.param.label; });

} // namespace
