// SPDX-FileCopyrightText: 2026 The Tambrel developers
// SPDX-License-Identifier: MIT
#include "Exceptions.h"
#include "IntText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Checks the conversions between text and 32-bit integers in both directions. Two tables of texts,
// one accepted and one refused, each feed a parameterised test that runs once per row, comparing
// the value or the message of the EConvertError. IntToStr is then checked on fixed values, and
// finally its output is fed back through StrToInt for the edges of the range and a large random
// sample.
struct Accepted {
    std::string text;
    std::int32_t value;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. It shows the text in failure messages and test listings instead of a dump of the
// struct's bytes.
void PrintTo(const Accepted& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class StrToIntAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(StrToIntAccepts, GivesTheValue) {
    EXPECT_EQ(StrToInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Decimal texts must fit the signed range, but hexadecimal ones may fill all 32 bits: $FFFFFFFF is
// 4294967295 unsigned and comes out as -1. Leading zeros do not count towards the length, and
// leading spaces are skipped.
INSTANTIATE_TEST_SUITE_P(
    Grammar, StrToIntAccepts,
    testing::Values(Accepted{"0", 0}, Accepted{"-0", 0}, Accepted{"+0", 0}, Accepted{"+7", 7},
                    Accepted{" 7", 7}, Accepted{"     -12", -12}, Accepted{"007", 7},
                    Accepted{"2147483647", 2147483647},
                    Accepted{"-2147483648", std::numeric_limits<std::int32_t>::min()},
                    Accepted{"000000000002147483647", 2147483647}, Accepted{"$FFFFFFFF", -1},
                    Accepted{"$ffffffff", -1},
                    Accepted{"0x80000000", std::numeric_limits<std::int32_t>::min()},
                    Accepted{"0X7fffffff", 2147483647}, Accepted{"X1f", 31}, Accepted{"x1F", 31},
                    Accepted{"$14", 20}, Accepted{" $14", 20}, Accepted{"$0000000001", 1},
                    Accepted{"0x0", 0}, Accepted{"$0", 0},
                    // The text ends at its first NUL.
                    Accepted{"12\0"s, 12}, Accepted{"12\0abc"s, 12}));

struct Rejected {
    std::string text;
    // What the message shows between its quotes, where that is not the text.
    std::optional<std::string> quoted = std::nullopt;

    // An optional and not an empty string marks "same as the text", because an empty quotation is
    // itself an expected result for the text that starts with a NUL.
    std::string Quoted() const { return quoted.value_or(text); }
};

void PrintTo(const Rejected& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class StrToIntRejects : public testing::TestWithParam<Rejected> {};

TEST_P(StrToIntRejects, RaisesConvertErrorWithTheText) {
    const Rejected& c = GetParam();
    // Reaching the line after the call means nothing was thrown, which fails the test. An
    // exception of another type is not caught here, and GoogleTest reports it as a failure.
    try {
        StrToInt(c.text);
        ADD_FAILURE() << "accepted \"" << c.text << '"';
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'" + c.Quoted() + "' is not a valid integer value");
    }
}

// The first rows lie one past either end of the range, and $100000000 needs a 33rd bit. A sign may
// not precede a hexadecimal prefix, and of white space only leading spaces pass. The literals with
// a NUL are split because "\012" would be read as one octal escape; the s suffix keeps the bytes
// after the NUL.
INSTANTIATE_TEST_SUITE_P(
    Grammar, StrToIntRejects,
    testing::Values(Rejected{"2147483648"}, Rejected{"-2147483649"},
                    Rejected{"99999999999999999999"}, Rejected{"$100000000"},
                    Rejected{"0x1FFFFFFFF"}, Rejected{"7 "}, Rejected{"\t7"}, Rejected{""},
                    Rejected{"   "}, Rejected{"+"}, Rejected{"-"}, Rejected{"$"}, Rejected{"0x"},
                    Rejected{"x"}, Rejected{"+$1"}, Rejected{"-0x1"}, Rejected{"- 1"},
                    Rejected{"--1"}, Rejected{"1e3"}, Rejected{"12a"}, Rejected{"$1g"},
                    Rejected{"0x 1"}, Rejected{"$$1"}, Rejected{"7\n"},
                    Rejected{"\xd1\x81\xd1\x82\xd0\xbe"}, Rejected{"1.5"}, Rejected{"0b1"},
                    // Nothing counts after a NUL, so a NUL in front leaves an empty text.
                    Rejected{"\0"
                             "12"s,
                             ""},
                    Rejected{"1a\0"
                             "2"s,
                             "1a"}));

TEST(IntToStr, WritesPlainDecimal) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(7), "7");
    EXPECT_EQ(IntToStr(-3), "-3");
    EXPECT_EQ(IntToStr(20), "20");
    EXPECT_EQ(IntToStr(2147483647), "2147483647");
    // The lowest value has no positive counterpart in 32 bits, so negating it before writing the
    // digits would overflow.
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

TEST(IntText, RoundTripsEveryValue) {
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 generator(20261222);
    std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
    // The ends of the range and the values around zero are listed by hand, as random draws would
    // hardly ever hit them.
    std::vector<std::int32_t> values = {std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::min() + 1,
                                        -1,
                                        0,
                                        1,
                                        std::numeric_limits<std::int32_t>::max() - 1,
                                        std::numeric_limits<std::int32_t>::max()};
    for (int i = 0; i < 200000; ++i)
        values.push_back(any(generator));
    // ASSERT stops at the first mismatch, so a broken conversion does not print up to 200007
    // failures.
    for (const std::int32_t n : values)
        ASSERT_EQ(StrToInt(IntToStr(n)), n);
}

} // namespace
