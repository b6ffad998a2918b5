// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <array>

namespace {

struct Substitution {
    const char* Family;
    std::array<const char*, 8> Substitutes;
};

// Sans serif faces of similar width for the dialog font, Palatino designs
// (then any serif) for the display font.
const std::array<Substitution, 2> Substitutions = {{
    {"MS Sans Serif",
     {"Microsoft Sans Serif", "Nimbus Sans", "Liberation Sans", "Arimo", "FreeSans", "DejaVu Sans",
      "Noto Sans"}},
    {"Palatino Linotype",
     {"Palatino", "TeX Gyre Pagella", "P052", "URW Palladio L", "Book Antiqua", "DejaVu Serif",
      "Noto Serif", "Liberation Serif"}},
}};

// The installed families by name alone: the font database tells families that
// come from several foundries apart as "Family [Foundry]".
QStringList InstalledFamilies() {
    QStringList names;
    for (const QString& entry : QFontDatabase::families()) {
        const qsizetype foundry = entry.indexOf(QLatin1String(" ["));
        names << (foundry < 0 ? entry : entry.left(foundry));
    }
    return names;
}

bool Installed(const QString& family, const QStringList& families) {
    return families.contains(family, Qt::CaseInsensitive);
}

// The substitutes for a family among the installed ones.
QStringList SubstitutesAmong(const QString& family, const QStringList& installed) {
    QStringList result;
    for (const Substitution& substitution : Substitutions) {
        if (family.compare(QLatin1String(substitution.Family), Qt::CaseInsensitive) != 0)
            continue;
        for (const char* name : substitution.Substitutes) {
            if (name == nullptr)
                continue;
            const QString candidate = QString::fromLatin1(name);
            if (Installed(candidate, installed) &&
                QFontDatabase::writingSystems(candidate).contains(QFontDatabase::Cyrillic))
                result << candidate;
        }
    }
    return result;
}

} // namespace

QStringList FontSubstitutes(const QString& family) {
    return SubstitutesAmong(family, InstalledFamilies());
}

void SubstituteFonts() {
    const QStringList installed = InstalledFamilies();
    for (const Substitution& substitution : Substitutions) {
        const QString family = QString::fromLatin1(substitution.Family);
        if (Installed(family, installed))
            continue;
        const QStringList substitutes = SubstitutesAmong(family, installed);
        if (!substitutes.isEmpty())
            QFont::insertSubstitutions(family, substitutes);
    }
}

QFont FittingFont(const QFont& design, const std::function<bool(const QFont&)>& fits) {
    if (fits(design))
        return design;
    for (const QString& substitute : FontSubstitutes(design.family())) {
        QFont font = design;
        font.setFamily(substitute);
        if (fits(font))
            return font;
    }
    // No face fits at the designed size: the one in use, as large as fits.
    QFont font = design;
    const int pixels = QFontInfo(design).pixelSize();
    for (int size = pixels - 1; size > 1; --size) {
        font.setPixelSize(size);
        if (fits(font))
            return font;
    }
    return font;
}
