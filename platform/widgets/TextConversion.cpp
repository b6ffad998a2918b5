// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "TextConversion.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

#include <array>

namespace {

// Windows-1251, the Cyrillic code page the state files of the game's first
// versions were written in: the characters of the bytes 0x80 to 0xBF. The
// bytes 0xC0 to 0xFF are the letters А to я (U+0410 to U+044F) in order. 0x98,
// which the code page leaves undefined, stands for U+0098 as Windows itself
// decodes it.
constexpr std::array<char16_t, 64> Windows1251From80 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char16_t FromWindows1251(unsigned char byte) {
    if (byte < 0x80)
        return byte;
    if (byte < 0xC0)
        return Windows1251From80[byte - 0x80];
    return static_cast<char16_t>(0x0410 + (byte - 0xC0));
}

QString FromWindows1251(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(FromWindows1251(static_cast<unsigned char>(byte)));
    return text;
}

} // namespace

QString BytesToField(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FieldToBytes(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString Utf8ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string QStringToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString DecodeMessage(std::string_view message) {
    const QByteArrayView bytes(message.data(), static_cast<qsizetype>(message.size()));
    // Stateless: a sequence cut off at the end is an error, not pending input.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromWindows1251(bytes);
}
