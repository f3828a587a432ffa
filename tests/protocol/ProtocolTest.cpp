// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/AppError.h"
#include "protocol/TemperProtocol.h"

#include <gtest/gtest.h>

#include <string>

namespace cv::protocol {
namespace {

// Checks both directions of the thermometer protocol: building requests, and sorting and decoding
// replies. A reading request is "tx", the tag in code page 1251 and a check character computed
// from the tag. Replies are told apart by length alone, and the decoders then apply their own
// stricter rules, returning no value for text that does not fit. Versions are decoded to the same
// text that FormatVer produces, which versionValue turns into something that can be compared.
TEST(RequestBuilding, TagAbcGivesTheSixBytesTxAbcAmpersand) {
    // The codes sum to 97 + 98 + 99 = 294, and 294 mod 256 = 38 is the code of '&'.
    EXPECT_EQ(CheckChar("abc"), '&');
    EXPECT_EQ(buildTemperRequest("abc"), std::string("txabc&"));
}

TEST(RequestBuilding, CheckCoversTheTagInCodePage1251) {
    // "Я" is 0xDF in code page 1251: the sum 223 + 97 = 320 gives code 64.
    EXPECT_EQ(buildTemperRequest("Яa"), std::string("tx\xDF"
                                                    "a@"));
    // The sum is 962 and 962 mod 256 = 194. The mask compares the low byte only, so the check does
    // not depend on whether a code above 127 comes back as a negative number.
    EXPECT_EQ(CheckChar("CvA_16_Wexo") & 0xFF,
              (67 + 118 + 65 + 95 + 49 + 54 + 95 + 87 + 101 + 120 + 111) % 256);
}

TEST(RequestBuilding, ASumBeyond32767IsAnOverflow) {
    std::string tag;
    for (int i = 0; i < 128; ++i)
        tag += "я"; // code 255: 128 of them sum to 32640
    EXPECT_NO_THROW(CheckChar(tag));
    // One more letter makes 129 * 255 = 32895, past 32767. The limit applies to the running sum,
    // before it is reduced to one byte.
    tag += "я";
    try {
        CheckChar(tag);
        FAIL() << "no overflow";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

TEST(RequestBuilding, VersionRequestIsVAndTheProgramIdentifier) {
    // Unlike a reading request, this one carries no check character.
    EXPECT_EQ(buildVersionRequest("\x03"), std::string("v\x03"));
}

// Each boundary is tried from both sides: 1 to 5 bytes are a version, 6 to 17 are ignored, 18 to
// 30 are a reading. The shortest reading has 16 characters of date and time, a blank and one
// digit, which makes 18.
TEST(ReplyClasses, LengthAloneDecidesTheKind) {
    EXPECT_EQ(classifyReply(0), ReplyKind::Empty);
    EXPECT_EQ(classifyReply(1), ReplyKind::Version);
    EXPECT_EQ(classifyReply(5), ReplyKind::Version);
    EXPECT_EQ(classifyReply(6), ReplyKind::Ignored);
    EXPECT_EQ(classifyReply(17), ReplyKind::Ignored);
    EXPECT_EQ(classifyReply(18), ReplyKind::Reading);
    EXPECT_EQ(classifyReply(30), ReplyKind::Reading);
    EXPECT_EQ(classifyReply(31), ReplyKind::TooLong);
}

// One reply and what decoding it must give. Accepted rows share the date 24.10.2012 and the time
// 18:33, because the test compares those fields with fixed numbers; seconds may differ and are not
// compared.
struct ReadingCase {
    // Becomes part of the test name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string reply;
    bool accepted;
    // Compared for accepted rows only; rejected rows carry 0 as filler.
    double temper;
};

class ReadingReplies : public testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingReplies, DecodeAsTheLayoutRequires) {
    const auto& c = GetParam();
    auto r = decodeReadingReply(c.reply);
    // Has to stop the test on a mismatch, since the lines below dereference the result.
    ASSERT_EQ(r.has_value(), c.accepted) << c.reply;
    if (c.accepted) {
        EXPECT_DOUBLE_EQ(r->temper, c.temper);
        EXPECT_EQ(r->time.day(), 24);
        EXPECT_EQ(r->time.month(), 10);
        EXPECT_EQ(r->time.year(), 2012);
        EXPECT_EQ(r->time.hour(), 18);
        EXPECT_EQ(r->time.minute(), 33);
    }
}

// Counting from 1, the first blank must be at position 11 and the second no earlier than 17.
// "24.10.2012 8:33 55" has 18 bytes but its second blank is at 16, so it fails on layout, not
// length. The range includes both 150 and -150. An exponent too small for a double gives 0 and is
// accepted, while one too large is rejected.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadingReplies,
    testing::Values(ReadingCase{"Shortest18Bytes", "24.10.2012 18:33 5", true, 5},
                    ReadingCase{"WithSeconds", "24.10.2012 18:33:07 -3.5", true, -3.5},
                    ReadingCase{"Longest30Bytes", "24.10.2012 18:33:07 -3.5000000", true, -3.5},
                    ReadingCase{"PlusSign", "24.10.2012 18:33 +7", true, 7},
                    ReadingCase{"BlanksAroundTheNumber", "24.10.2012 18:33   12.25 ", true, 12.25},
                    ReadingCase{"Exponent", "24.10.2012 18:33 1.5e1", true, 15},
                    ReadingCase{"TinyExponentIsZero", "24.10.2012 18:33 1e-999", true, 0},
                    ReadingCase{"PointFirst", "24.10.2012 18:33 -.5", true, -0.5},
                    ReadingCase{"Highest", "24.10.2012 18:33 150", true, 150},
                    ReadingCase{"Lowest", "24.10.2012 18:33 -150.0", true, -150},
                    // A temperature that is no decimal number, or no outdoor one, is no reading.
                    ReadingCase{"JustAbove", "24.10.2012 18:33 150.01", false, 0},
                    ReadingCase{"OneHundredFiftyOne", "24.10.2012 18:33 151", false, 0},
                    ReadingCase{"MinusOneHundredFiftyOne", "24.10.2012 18:33 -151", false, 0},
                    ReadingCase{"TenToThe18", "24.10.2012 18:33 1e18", false, 0},
                    ReadingCase{"TenToThe300", "24.10.2012 18:33 1e300", false, 0},
                    ReadingCase{"TooLargeForADouble", "24.10.2012 18:33 1e999", false, 0},
                    ReadingCase{"NegativeTooLarge", "24.10.2012 18:33 -9e9999", false, 0},
                    ReadingCase{"NotANumber", "24.10.2012 18:33 nan", false, 0},
                    ReadingCase{"Infinity", "24.10.2012 18:33 inf", false, 0},
                    ReadingCase{"MinusInfinity", "24.10.2012 18:33 -inf", false, 0},
                    ReadingCase{"Hexadecimal", "24.10.2012 18:33 0x1p3", false, 0},
                    ReadingCase{"Comma", "24.10.2012 18:33 -3,5", false, 0},
                    ReadingCase{"Letters", "24.10.2012 18:33 abc", false, 0},
                    ReadingCase{"TrailingText", "24.10.2012 18:33 7.5C", false, 0},
                    ReadingCase{"SignAlone", "24.10.2012 18:33 -", false, 0},
                    ReadingCase{"ExponentWithoutDigits", "24.10.2012 18:33 1e", false, 0},
                    ReadingCase{"BlankField", "24.10.2012 18:33  ", false, 0},
                    ReadingCase{"FirstBlankAtTen", "4.10.2012 18:33:00 5", false, 0},
                    ReadingCase{"SecondBlankAtSixteen", "24.10.2012 8:33 55", false, 0},
                    ReadingCase{"NoSecondBlank", "24.10.2012 18:33:00:00", false, 0},
                    ReadingCase{"BadMonth", "24.13.2012 18:33 5", false, 0},
                    ReadingCase{"BadMinute", "24.10.2012 18:63 5", false, 0},
                    ReadingCase{"LettersInTheDate", "24.Oc.2012 18:33 5", false, 0},
                    ReadingCase{"Seventeen", "24.10.2012 18:33 ", false, 0},
                    ReadingCase{"ThirtyOne", "24.10.2012 18:33:07 -3.50000000", false, 0}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

TEST(ReadingReplies, OneDigitHourWithSecondsIsAccepted) {
    // A one-digit hour passes here because the seconds move the second blank to position 19.
    auto r = decodeReadingReply("05.01.2013 7:05:09 -12");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->time.hour(), 7);
    EXPECT_EQ(r->time.second(), 9);
    EXPECT_DOUBLE_EQ(r->temper, -12);
}

struct VersionCase {
    const char* name;
    std::string reply;
    const char* decoded; // nullptr: dropped
};

class VersionReplies : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionReplies, DecodeToTheFormatVerText) {
    const auto& c = GetParam();
    auto v = decodeVersionReply(c.reply);
    if (!c.decoded) {
        // The message is evaluated only when the check fails, and then v holds a value, so
        // dereferencing it is valid.
        EXPECT_FALSE(v) << *v;
    } else {
        ASSERT_TRUE(v) << c.reply;
        EXPECT_EQ(*v, c.decoded);
    }
}

// The part after the separator is a whole number, not a decimal fraction: "1.5" means minor 5 and
// gives "1,05", while "1.50" gives "1,50". Point and comma are both read, and a comma is written.
// "99999" fits the five bytes of a version reply but fails on its value; "1.0600" has six bytes
// and fails on length.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionReplies,
    testing::Values(
        VersionCase{"WholeNumber", "2", "2,00"}, VersionCase{"MinorIsAWholeNumber", "1.5", "1,05"},
        VersionCase{"TwoDigitMinor", "1.50", "1,50"}, VersionCase{"CommaSeparator", "1,10", "1,10"},
        VersionCase{"OwnVersion", "1.06", "1,06"}, VersionCase{"ZeroFraction", "3.0", "3,00"},
        VersionCase{"CommaAtFirstPosition", ",5", nullptr}, VersionCase{"Letters", "abc", nullptr},
        VersionCase{"TwoPoints", "1.5.", nullptr}, VersionCase{"MajorOutOfRange", "99999", nullptr},
        VersionCase{"SignOnlyBeforeComma", "-,5", nullptr}, VersionCase{"TooLong", "1.0600", nullptr}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST(FormatVer, MinorHasAtLeastTwoDigits) {
    EXPECT_EQ(FormatVer(1, 6), "1,06");
    EXPECT_EQ(FormatVer(1, 10), "1,10");
    EXPECT_EQ(FormatVer(2, 0), "2,00");
    // The sign belongs to the major number and does not affect the padding of the minor one.
    EXPECT_EQ(FormatVer(-1, 5), "-1,05");
}

TEST(FormatVer, VersionsCompareAsMajorPlusMinorHundredths) {
    // Minor 10 counts as ten hundredths, so 1.10 ranks above 1.06.
    EXPECT_GT(versionValue("1,10"), versionValue("1,06"));
    EXPECT_GT(versionValue("2,00"), versionValue("1,99"));
    EXPECT_LT(versionValue("1,05"), versionValue("1,06"));
    // Exact equality holds because FormatVer(1, 6) yields the same text, "1,06", and both sides
    // convert it the same way.
    EXPECT_EQ(versionValue("1,06"), versionValue(FormatVer(1, 6)));
}

} // namespace
} // namespace cv::protocol
