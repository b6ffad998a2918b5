// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// The application's title, from the name the program was started by.
#include "ApplicationTitle.h"
#include "QtTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using qttest::U;

[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "test_applicationtitle", .forms = false});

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

} // namespace
