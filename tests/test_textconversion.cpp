// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
// Text conversion: field bytes, UTF-8 texts and the decoding of messages.
#include "QtTestSupport.h"
#include "TextConversion.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <utility>
#include <vector>

#include <iconv.h>

using namespace std::string_literals;

namespace {

using qttest::U;

[[maybe_unused]] testing::Environment* const application =
    qttest::UseApplication({.name = "test_textconversion", .forms = false});

TEST(FieldBytes, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    const QString field = BytesToField(bytes);
    ASSERT_EQ(field.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(field[b].unicode(), b);
    EXPECT_EQ(FieldToBytes(field), bytes);
}

TEST(Utf8Text, RoundTripsCyrillic) {
    const std::string text = "Введите вашу сумму в руб.(max 250)";
    const QString shown = Utf8ToQString(text);
    EXPECT_EQ(shown.size(), 34);
    EXPECT_EQ(shown.left(7), U("Введите"));
    EXPECT_EQ(QStringToUtf8(shown), text);
}

struct Decoding {
    std::string bytes;
    QString shown;
};

TEST(DecodeMessage, Utf8WhenValidOtherwiseByteForByte) {
    const std::vector<Decoding> cases = {
        {"File not found.", U("File not found.")},
        {"", QString()},
        {"'сто' is not a valid integer value", U("'сто' is not a valid integer value")},
        {"\xEF\xBB\xBFx", QString(QChar(0xFEFF)).append(u'x')}, // a leading BOM is kept
        // Not UTF-8: every byte shows as its Windows-1251 character.
        {"'\xFF' is not a valid integer value", U("'я' is not a valid integer value")},
        {"'\xF1\xF2\xEE' x", U("'сто' x")},
        {"\xD1", U("С")},                                   // a sequence cut off at the end
        {"\xD1\x81\xD1", U("С\xD0\x83С")},                  // valid start, cut-off end: СЃС
        {"\xC0\xAF", U("А\xD0\x87")},                       // overlong "/": АЇ
        {"\xED\xA0\x80", U("н\xC2\xA0\xD0\x82")},           // an encoded surrogate: н, NBSP, Ђ
        {"\x98\x88", QString(QChar(0x98)) + QChar(0x20AC)}, // 0x98 has no character of its own
        {"a\0b"s, QString(QChar(u'a')) + QChar(u'\0') + QChar(u'b')},
        {"\xFF\0"s, QString(QChar(0x044F)) + QChar(u'\0')},
    };
    for (const Decoding& c : cases)
        EXPECT_EQ(DecodeMessage(c.bytes), c.shown) << testing::PrintToString(c.bytes);
}

// Every byte that is not ASCII decodes as the C library's Windows-1251
// converter decodes it (0x98, which the code page leaves undefined and the
// converter refuses, is U+0098 above).
TEST(DecodeMessage, EveryHighByteAsWindows1251) {
    iconv_t converter = ::iconv_open("UTF-16LE", "WINDOWS-1251");
    if (converter == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "the C library has no Windows-1251 converter";
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98)
            continue;
        char in[1] = {static_cast<char>(b)};
        char16_t out[2] = {};
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ASSERT_NE(::iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft),
                  static_cast<std::size_t>(-1))
            << "byte " << b;
        ASSERT_EQ(outLeft, sizeof out - sizeof(char16_t)) << "byte " << b;
        EXPECT_EQ(DecodeMessage(std::string(1, static_cast<char>(b))), QString(QChar(out[0])))
            << "byte " << b;
    }
    ::iconv_close(converter);
}

} // namespace
