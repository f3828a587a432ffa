// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/NumberText.h"

#include "base/AppError.h"

#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace cv;
using cv::test::errorOf;

namespace {

// Every test that depends on the separator sets it, and the fixture puts back
// the point afterwards so that the order of tests does not matter.
class NumberText : public ::testing::Test {
protected:
    // The separator is global state, so each test starts from the point.
    void SetUp() override { setDecimalSeparator('.'); }
    void TearDown() override { setDecimalSeparator('.'); }
};


} // namespace

TEST_F(NumberText, PatternsRoundHalvesAwayFromZeroAndPickTheSectionBySign) {
    struct Case {
        double v;
        const char* pattern;
        const char* text;
    };
    // The sign picks the section before rounding, so -0.04 gives "-0.0", while zero uses the first
    // section. 0.15 gives "+0.1" because the nearest double lies just below the half; 12.25 is
    // exact and goes up. In "00-000" digits fill from the right and surplus ones go in front: 10
    // gives 00-010 and 123456 gives 123-456.
    const Case cases[] = {
        {6.5, "+0.0;-0.0", "+6.5"},
        {-12, "+0.0;-0.0", "-12.0"},
        {0, "+0.0;-0.0", "+0.0"},
        {-0.04, "+0.0;-0.0", "-0.0"},
        {12.25, "+0.0;-0.0", "+12.3"},
        {-12.25, "+0.0;-0.0", "-12.3"},
        {0.15, "+0.0;-0.0", "+0.1"},
        {9.96, "+0.0;-0.0", "+10.0"},
        {6.5, "+0;-0", "+7"},
        {-6.5, "+0;-0", "-7"},
        {0, "+0;-0", "+0"},
        {-0.4, "+0;-0", "-0"},
        {-12, "+0;-0", "-12"},
        {2.5, "0", "3"},
        {2.4, "0", "2"},
        {-1.5, "0.0", "-1.5"},
        {0, "0.0", "0.0"},
        {7, "00", "07"},
        {123, "00", "123"},
        {10, "00-000", "00-010"},
        {3, "00-000", "00-003"},
        {123456, "00-000", "123-456"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPattern(c.v, c.pattern), c.text) << c.v << " " << c.pattern;
}

TEST_F(NumberText, PatternsCanRoundHalvesToEven) {
    // 2.5 and 3.5 are both exact halves and go to the even neighbours 2 and 4, so one goes down
    // and the other up.
    EXPECT_EQ(formatPattern(2.5, "0", Rounding::HalfToEven), "2");
    EXPECT_EQ(formatPattern(3.5, "0", Rounding::HalfToEven), "4");
    EXPECT_EQ(formatPattern(12.25, "0.0", Rounding::HalfToEven), "12.2");
    EXPECT_EQ(formatPattern(-6.5, "+0;-0", Rounding::HalfToEven), "-6");
}

TEST_F(NumberText, PatternsUseTheLocaleSeparatorUnlessOneIsGiven) {
    setDecimalSeparator(',');
    EXPECT_EQ(formatPattern(6.5, "+0.0;-0.0"), "+6,5");
    // A separator passed in holds for that call only; the global one is still the comma
    // afterwards.
    EXPECT_EQ(formatPattern(-1.5, "0.0", Rounding::HalfAwayFromZero, '.'), "-1.5");
    EXPECT_EQ(decimalSeparator(), ',');
}

TEST_F(NumberText, AnUnknownPatternRaisesError5) {
    // Grouping and optional digits are not supported, and such a pattern raises an error instead
    // of being formatted approximately.
    EXPECT_EQ(errorOf([] { formatPattern(1, "#,##0"); }).number(), 5);
}

TEST_F(NumberText, GeneralTextIsShortAndUsesTheSeparator) {
    struct Case {
        double v;
        const char* text;
    };
    // Fifteen significant digits are kept, which hides the binary error in 0.1 + 0.2 and still
    // shows 123456789012345 in full. Very large and very small values switch to an exponent of at
    // least two digits.
    const Case cases[] = {{4.5, "4.5"},       {-12, "-12"},
                          {-0.3, "-0.3"},     {0.1 + 0.2, "0.3"},
                          {1e20, "1E+20"},    {0, "0"},
                          {100, "100"},       {1.5e-7, "1.5E-07"},
                          {0.0001, "0.0001"}, {123456789012345.0, "123456789012345"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatGeneral(c.v), c.text) << c.v;
    EXPECT_EQ(formatGeneral(4.5, ','), "4,5");
    setDecimalSeparator(',');
    EXPECT_EQ(formatGeneral(-0.25), "-0,25");
}

TEST_F(NumberText, RoundingHelpersFollowTheChosenRule) {
    EXPECT_EQ(roundTo(2.5, 0, Rounding::HalfToEven), 2.0);
    EXPECT_EQ(roundTo(2.5, 0, Rounding::HalfAwayFromZero), 3.0);
    EXPECT_EQ(roundTo(-2.5, 0, Rounding::HalfAwayFromZero), -3.0);
    EXPECT_EQ(roundTo(12.25, 1, Rounding::HalfToEven), 12.2);
    // Scaling by ten to the 400th would overflow a double, so a digit count this large has to
    // return the value unchanged.
    EXPECT_EQ(roundTo(1.0 / 3, 400, Rounding::HalfToEven), 1.0 / 3);
    EXPECT_EQ(roundTo(-1e300, 2, Rounding::HalfAwayFromZero), -1e300);
    // Ties go to the even number here too: 151.5 up to 152, 20.5 down to 20.
    EXPECT_EQ(roundWhole(151.5, Rounding::HalfToEven), 152);
    EXPECT_EQ(roundWhole(20.5, Rounding::HalfToEven), 20);
    // 1e19 is above the largest signed 64-bit number, about 9.22e18. NaN has no whole value at all
    // and raises the same overflow error.
    EXPECT_EQ(errorOf([] { roundWhole(1e19, Rounding::HalfToEven); }).number(), kErrOverflow);
    EXPECT_EQ(errorOf([] { roundWhole(std::nan(""), Rounding::HalfToEven); }).number(), kErrOverflow);
}

TEST_F(NumberText, LocaleNumbersAcceptTheSeparatorAndAPointWhenNoGroupingIsInvolved) {
    setDecimalSeparator(',');
    EXPECT_EQ(parseLocaleDouble("1,5"), 1.5);
    EXPECT_EQ(parseLocaleDouble(" -12,25 "), -12.25);
    EXPECT_EQ(parseLocaleDouble("1.5"), 1.5);
    EXPECT_EQ(parseLocaleDouble("100"), 100.0);
    EXPECT_EQ(parseLocaleDouble("1E3"), 1000.0);
    // A point is accepted in place of the comma, but not beside it: text that holds both could
    // mean grouping and is refused.
    EXPECT_EQ(errorOf([] { parseLocaleDouble("1.000,5"); }).number(), kErrTypeMismatch);
    setDecimalSeparator('.');
    EXPECT_EQ(parseLocaleDouble("1.5"), 1.5);
    // The tolerance works one way only; with the point as separator a comma is an error.
    EXPECT_EQ(errorOf([] { parseLocaleDouble("1,5"); }).number(), kErrTypeMismatch);
    EXPECT_EQ(parseDoubleWith("2,75", ','), 2.75);
}

TEST_F(NumberText, NonNumbersRaiseTypeMismatchAndHugeNumbersOverflow) {
    // Parsing needs the whole text to be a number. A lone sign, an exponent without digits, a bare
    // &H prefix and an inner space all fail, as do empty and blank strings.
    for (const char* bad : {"", "  ", "abc", "1a", "1.2.3", "+", "-", "1e", "&H", "&HXYZ", "1 2"})
        EXPECT_EQ(errorOf([&] { parseLocaleDouble(bad); }).number(), kErrTypeMismatch) << '"' << bad << '"';
    EXPECT_EQ(errorOf([] { parseLocaleDouble("1e999"); }).number(), kErrOverflow);
    // A value too small for a double becomes zero without an error, while one too large raises
    // overflow.
    EXPECT_EQ(parseLocaleDouble("1e-999"), 0.0);
    EXPECT_EQ(parseLocaleDouble("&HFF"), 255.0);
}

TEST_F(NumberText, LeadingNumberReadsThePrefixWithAPointWhateverTheLocale) {
    setDecimalSeparator(',');
    struct Case {
        const char* text;
        double v;
    };
    // Reading stops at the first character that does not fit and never raises an error; no number,
    // or one too large, gives 0. The comma ends the number even when it is the locale's separator,
    // so "12,5" is 12. Blanks are skipped, which makes " 1 2 " 12. Four hex digits are read as a
    // signed 16-bit value, so &HFFFF is -1.
    const Case cases[] = {{"12,5", 12},    {"12.5", 12.5}, {" 1 2 ", 12}, {"abc", 0},    {"", 0},
                          {"-3.5x", -3.5}, {"1e3", 1000},  {"1e", 1},     {"&HFF", 255}, {"&HFFFF", -1},
                          {"..5", 0},      {".5", 0.5},    {"+7", 7},     {"1e999", 0},  {"14pt", 14}};
    for (const auto& c : cases)
        EXPECT_EQ(leadingNumber(c.text), c.v) << '"' << c.text << '"';
}

TEST_F(NumberText, BooleansReadWordsInAnyCaseOrNumbers) {
    struct Case {
        const char* text;
        bool v;
    };
    // Anything that isn't one of the two words is read as a number, and every value but zero is
    // true, negative ones included.
    const Case cases[] = {{"True", true}, {"TRUE", true}, {"true", true}, {"False", false}, {"fAlSe", false},
                          {"1", true},    {"0", false},   {"-1", true},   {" 2.5 ", true},  {"0.0", false}};
    for (const auto& c : cases)
        EXPECT_EQ(parseBool(c.text), c.v) << c.text;
    // A shortened word such as "Tru" is neither a word nor a number and is refused.
    for (const char* bad : {"", "yes", "Tru", "x1"})
        EXPECT_EQ(errorOf([&] { parseBool(bad); }).number(), kErrTypeMismatch) << bad;
}

TEST_F(NumberText, WholeNumbersReadDecimalAndHexWithTheirRanges) {
    EXPECT_EQ(parseInt16("123"), 123);
    EXPECT_EQ(parseInt16(" -32768 "), -32768);
    // Hex digits give the bit pattern, so the top bit makes the result negative: &HFFFF is -1 as
    // 16 bits, but 65535 as 32 bits.
    EXPECT_EQ(parseInt16("&HFFFF"), -1);
    EXPECT_EQ(parseInt16("&H7FFF"), 32767);
    EXPECT_EQ(parseInt16("&h8000"), -32768);
    // Fractions are rounded with ties to even, so 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(parseInt16("2.5"), 2);
    EXPECT_EQ(parseInt16("3.5"), 4);
    EXPECT_EQ(parseInt32("&HFFFFFFFF"), -1);
    EXPECT_EQ(parseInt32("&HFFFF"), 65535);
    EXPECT_EQ(parseInt32("&HFF8000"), 0xFF8000);
    EXPECT_EQ(parseInt32("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(parseByte("255"), 255);
    EXPECT_EQ(parseByte("&HFF"), 255);
    // Rounding comes before the range check: -0.4 becomes 0 and fits a byte.
    EXPECT_EQ(parseByte("-0.4"), 0);
    struct Bad {
        std::function<void()> f;
        int error;
        const char* what;
    };
    // Each entry wraps its call, so functions with different result types share one table. 255.5
    // overflows a byte because it rounds to 256 first. Text that is no number gives a type
    // mismatch, not an overflow.
    const Bad bad[] = {
        {[] { parseInt16("32768"); }, kErrOverflow, "int16 32768"},
        {[] { parseInt16("&H10000"); }, kErrOverflow, "int16 &H10000"},
        {[] { parseInt32("2147483648"); }, kErrOverflow, "int32 2147483648"},
        {[] { parseInt32("&H100000000"); }, kErrOverflow, "int32 &H100000000"},
        {[] { parseByte("256"); }, kErrOverflow, "byte 256"},
        {[] { parseByte("255.5"); }, kErrOverflow, "byte 255.5"},
        {[] { parseByte("-1"); }, kErrOverflow, "byte -1"},
        {[] { parseByte("&H100"); }, kErrOverflow, "byte &H100"},
        {[] { parseInt32("abc"); }, kErrTypeMismatch, "int32 abc"},
        {[] { parseInt16(""); }, kErrTypeMismatch, "int16 empty"},
        {[] { parseInt32("&HG"); }, kErrTypeMismatch, "int32 &HG"},
    };
    for (const auto& b : bad)
        EXPECT_EQ(errorOf(b.f).number(), b.error) << b.what;
}

TEST_F(NumberText, NarrowingRoundsHalvesToEvenAndChecksTheRange) {
    EXPECT_EQ(toInt16(2.5), 2);
    EXPECT_EQ(toInt16(-101.5), -102);
    // The value lies below the 32-bit minimum but rounds onto it, so it is accepted.
    EXPECT_EQ(toInt32(-2147483648.4), std::numeric_limits<int32_t>::min());
    // 254.5 goes down to the even 254, while 255.5 would go up to 256, which no byte holds.
    EXPECT_EQ(toByte(254.5), 254);
    EXPECT_EQ(errorOf([] { toByte(255.5); }).number(), kErrOverflow);
    EXPECT_EQ(errorOf([] { toInt16(40000); }).number(), kErrOverflow);
    EXPECT_EQ(errorOf([] { toInt32(std::nan("")); }).number(), kErrOverflow);
}
