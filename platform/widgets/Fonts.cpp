// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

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

// The design's substitutes in their Type 1 faces, by file (under the data
// folders, /usr/share first). Qt has FreeType darken the stems of OpenType
// CFF faces, and not those of Type 1 ones: at the layouts' 13 pixels the CFF
// face of Nimbus Sans draws nearly bold, with four tenths more ink than its
// Type 1 face of the same outlines. Newer font packages keep the Type 1 files
// but have fontconfig list only the CFF faces; there, these files give the
// texts the weight the layouts were drawn in.
struct FaceFile {
    const char* Family;
    const char* Path;
};
const std::array<FaceFile, 8> Type1Faces = {{
    {"Nimbus Sans", "fonts/type1/urw-base35/NimbusSans-Regular.t1"},
    {"Nimbus Sans", "fonts/type1/urw-base35/NimbusSans-Bold.t1"},
    {"Nimbus Sans", "fonts/type1/urw-base35/NimbusSans-Italic.t1"},
    {"Nimbus Sans", "fonts/type1/urw-base35/NimbusSans-BoldItalic.t1"},
    {"P052", "fonts/type1/urw-base35/P052-Roman.t1"},
    {"P052", "fonts/type1/urw-base35/P052-Bold.t1"},
    {"P052", "fonts/type1/urw-base35/P052-Italic.t1"},
    {"P052", "fonts/type1/urw-base35/P052-BoldItalic.t1"},
}};

// Adds the Type 1 faces, before the font database has read anything else: Qt
// takes a family asked for by name from the foundry it met first, and these
// files' foundry must come before the CFF faces'. A family the font
// configuration does not have (a private font set without it) is taken out
// again: the font database then lists it under the files' foundry alone.
void AddType1Faces() {
    std::vector<std::pair<QString, int>> added;
    for (const FaceFile& face : Type1Faces) {
        const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                    QString::fromLatin1(face.Path));
        const int id = path.isEmpty() ? -1 : QFontDatabase::addApplicationFont(path);
        if (id >= 0)
            added.emplace_back(QString::fromLatin1(face.Family), id);
    }
    const QStringList families = QFontDatabase::families();
    for (const auto& [family, id] : added) {
        const QString withFoundry = family + QLatin1String(" [");
        const bool elsewhere = std::any_of(families.begin(), families.end(), [&](const QString& f) {
            return f.startsWith(withFoundry);
        });
        if (!elsewhere)
            QFontDatabase::removeApplicationFont(id);
    }
}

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
    AddType1Faces();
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
