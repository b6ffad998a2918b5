// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Text conversions between the program's strings and Qt's: the bytes a
// display field holds, the program's own UTF-8 texts, and failure messages.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// A display field holds raw bytes one character per byte (U+0000..U+00FF), so
// that any byte string, NUL included, goes in and comes back unchanged.
QString BytesToField(std::string_view bytes);
// The field's text as bytes; a character above U+00FF (which no byte string
// put there) becomes '?'.
std::string FieldToBytes(const QString& text);

// The program's own texts are UTF-8.
QString Utf8ToQString(std::string_view text);
std::string QStringToUtf8(const QString& text);

// A failure message as the error box shows it: decoded as UTF-8 when the
// bytes are valid UTF-8, otherwise byte for byte as Windows-1251, the code
// page of the game's first versions, so that a state file they wrote reads as
// they showed it, and a message quoting any bytes (a line of a file) still
// shows one character for every byte.
QString DecodeMessage(std::string_view message);
