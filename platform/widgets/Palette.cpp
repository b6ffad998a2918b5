// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Palette.h"

#include <QBrush>
#include <QColor>
#include <QtGlobal>

// Derives the greys from one background shade, fills the three colour groups alike, then overrides
// the disabled group. The order matters: setting a role without naming a group writes it to every
// group, so the disabled colours must come after the general ones. A last pass marks the roles as
// explicitly set.
QPalette LightPalette() {
    const QColor background(239, 239, 239);
    // darker() divides the brightness by factor/100: 239 gives 184 here, 159 for dark, and 118 for
    // shadow, which starts from dark.
    const QColor mid = background.darker(130);
    const QColor dark = background.darker(150);
    const QColor shadow = dark.darker(135);
    const QColor disabledText(190, 190, 190);
    const QColor highlight(48, 140, 198);
    QColor placeholder(Qt::black);
    placeholder.setAlpha(128);
    // Window and button share the background; lighter(150) overshoots the maximum and ends at
    // white.
    QPalette palette(Qt::black, background, background.lighter(150), dark, mid, Qt::black,
                     Qt::white);
    palette.setBrush(QPalette::Midlight, mid.lighter(110));
    palette.setBrush(QPalette::Shadow, shadow);
    palette.setBrush(QPalette::HighlightedText, Qt::white);
    palette.setBrush(QPalette::PlaceholderText, placeholder);
    palette.setBrush(QPalette::Active, QPalette::Highlight, highlight);
    palette.setBrush(QPalette::Inactive, QPalette::Highlight, highlight);
    palette.setBrush(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    // Qt 6.6 added the accent colour, which is the highlight in every group.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Accent, palette.brush(group, QPalette::Highlight));
#endif
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setBrush(QPalette::Disabled, role, disabledText);
    palette.setBrush(QPalette::Disabled, QPalette::Base, background);
    // Comes out at 190, lighter than the 159 of the other groups.
    palette.setBrush(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
    palette.setBrush(QPalette::Disabled, QPalette::Shadow, shadow.lighter(150));
    // Every role set, so that none is taken from the desktop's theme.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            // Writes back the same brush, which still matters: setBrush records the role as set,
            // and Qt fills in only unrecorded roles when it merges palettes.
            palette.setBrush(g, r, QBrush(palette.brush(g, r)));
        }
    return palette;
}
