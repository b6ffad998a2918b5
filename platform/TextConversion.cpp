// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "TextConversion.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

// Latin-1 maps each byte to the character of the same value, so any byte, NUL included, survives
// the round trip through FieldToBytes.
QString BytesToField(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Characters above U+00FF have no Latin-1 byte and are lost here.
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
    // Storing into a QString is what runs the decoder; hasError() tells nothing about these bytes
    // before that.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // The whole message is read again as Latin-1: a lone byte 0xE9 is invalid UTF-8 and becomes
    // U+00E9.
    return QString::fromLatin1(bytes.data(), bytes.size());
}
