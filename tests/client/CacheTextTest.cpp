// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/CacheText.h"

#include <gtest/gtest.h>

namespace cv::client {
namespace {

// Pins the written form of numbers and times and the way back. Formatting is compared with exact
// strings, parsing with exact values, and damaged text must give a result that tests false. Round
// trips through both functions tie the two directions together.
TEST(CacheText, NumbersUseACommaAndNoGrouping) {
    EXPECT_EQ(formatCacheNumber(4.5), "4,5");
    EXPECT_EQ(formatCacheNumber(-12), "-12");
    EXPECT_EQ(formatCacheNumber(-0.3), "-0,3");
    EXPECT_EQ(formatCacheNumber(12345.25), "12345,25");
    EXPECT_EQ(formatCacheNumber(0), "0");
}

TEST(CacheText, NumbersReadBackWithCommaOrPoint) {
    EXPECT_EQ(parseCacheNumber("4,5"), 4.5);
    EXPECT_EQ(parseCacheNumber("-0,3"), -0.3);
    EXPECT_EQ(parseCacheNumber("7.25"), 7.25);
    EXPECT_EQ(parseCacheNumber(" -12 "), -12.0);
    // -17.125 is exact in binary, so comparing with equality is not upset by rounding.
    EXPECT_EQ(parseCacheNumber(formatCacheNumber(-17.125)), -17.125);
}

TEST(CacheText, DamagedNumbersDoNotConvert) {
    // "4,5,6" and "4,5x" start with a good number, so a parser that stops at the first odd
    // character would fail here; "1e999" is too large for a double.
    for (const char* bad : {"", "abc", "4,5,6", "1e999", "4,5x", "--1"})
        EXPECT_FALSE(parseCacheNumber(bad)) << bad;
}

TEST(CacheText, TimesAreWrittenWithAnUnpaddedHourAndMidnightAsTheDateAlone) {
    EXPECT_EQ(formatCacheTime(DateTime::fromCivil(2012, 10, 24, 18, 33, 0)), "24.10.2012 18:33:00");
    EXPECT_EQ(formatCacheTime(DateTime::fromCivil(2013, 1, 5, 7, 5, 0)), "05.01.2013 7:05:00");
    EXPECT_EQ(formatCacheTime(DateTime::fromCivil(2013, 1, 5, 0, 0, 0)), "05.01.2013");
    // One second past midnight brings the time back, so only exact midnight is shortened.
    EXPECT_EQ(formatCacheTime(DateTime::fromCivil(2013, 1, 5, 0, 0, 1)), "05.01.2013 0:00:01");
}

TEST(CacheText, TimesReadInEveryWrittenFormWithSecondsOptional) {
    EXPECT_EQ(parseCacheTime("24.10.2012 18:33"), DateTime::fromCivil(2012, 10, 24, 18, 33, 0));
    EXPECT_EQ(parseCacheTime("24.10.2012 18:33:41"), DateTime::fromCivil(2012, 10, 24, 18, 33, 41));
    EXPECT_EQ(parseCacheTime("05.01.2013 7:05:00"), DateTime::fromCivil(2013, 1, 5, 7, 5, 0));
    EXPECT_EQ(parseCacheTime("05.01.2013"), DateTime::fromCivil(2013, 1, 5));
    const DateTime t = DateTime::fromCivil(2020, 2, 29, 23, 59, 59);
    EXPECT_EQ(parseCacheTime(formatCacheTime(t)), t);
}

TEST(CacheText, DamagedTimesDoNotConvert) {
    // Range and shape both count: February has no 31st, second 60 is refused, and so is text left
    // over after a complete time.
    for (const char* bad : {"", "24.10.2012 18", "31.02.2012 10:00", "24.10.12 18:33", "24.10.2012 25:00",
                            "24.10.2012 18:33:60", "yesterday", "24.10.2012 18:33:00 x"})
        EXPECT_FALSE(parseCacheTime(bad)) << bad;
}

} // namespace
} // namespace cv::client
