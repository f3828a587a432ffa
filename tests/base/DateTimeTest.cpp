// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DateTime.h"

#include "base/AppError.h"

#include <gtest/gtest.h>

using namespace cv;

// Pins down a date type whose zero is the OLE automation epoch: building from civil fields,
// arithmetic in seconds, conversion to and from OLE day numbers, and rejection of impossible
// fields. A default value therefore equals a real date, which isZero() recognises.
TEST(DateTime, TheZeroValueIsTheThirtiethOfDecember1899) {
    DateTime zero;
    EXPECT_TRUE(zero.isZero());
    EXPECT_EQ(zero, DateTime::fromCivil(1899, 12, 30));
    EXPECT_EQ(zero.year(), 1899);
    EXPECT_EQ(zero.month(), 12);
    EXPECT_EQ(zero.day(), 30);
    EXPECT_EQ(zero.toOleDate(), 0.0);
    EXPECT_LT(zero, DateTime::fromCivil(2000, 1, 1));
}

TEST(DateTime, CivilFieldsRoundTrip) {
    const DateTime d = DateTime::fromCivil(2012, 10, 24, 18, 33, 7);
    EXPECT_EQ(d.year(), 2012);
    EXPECT_EQ(d.month(), 10);
    EXPECT_EQ(d.day(), 24);
    EXPECT_EQ(d.hour(), 18);
    EXPECT_EQ(d.minute(), 33);
    EXPECT_EQ(d.second(), 7);
    const DateTime leap = DateTime::fromCivil(2016, 2, 29, 23, 59, 59);
    // One second carries through minute, hour, day and the leap day into March.
    EXPECT_EQ(leap.addSeconds(1), DateTime::fromCivil(2016, 3, 1));
    EXPECT_EQ(leap.secondsTo(DateTime::fromCivil(2016, 3, 1, 0, 0, 10)), 11);
}

TEST(DateTime, OleDatesConvertBothWays) {
    struct Case {
        double ole;
        DateTime when;
    };
    // For negative OLE dates the whole part counts days back, but the fraction still runs forward:
    // -1.25 is 29 December at 06:00, not 28 December at 18:00.
    const Case cases[] = {
        {1.0, DateTime::fromCivil(1899, 12, 31)},
        {2.5, DateTime::fromCivil(1900, 1, 1, 12)},
        {-1.25, DateTime::fromCivil(1899, 12, 29, 6)},
        {-1.75, DateTime::fromCivil(1899, 12, 29, 18)},
        {41206.772916666667, DateTime::fromCivil(2012, 10, 24, 18, 33)},
        {43227.586805555555, DateTime::fromCivil(2018, 5, 7, 14, 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTime::fromOleDate(c.ole), c.when) << c.ole;
        // The tolerance of 1e-9 day is under a tenth of a millisecond.
        EXPECT_NEAR(c.when.toOleDate(), c.ole, 1e-9) << c.ole;
    }
}

TEST(DateTime, OutOfRangeFieldsRaiseOverflow) {
    const int bad[][6] = {{2018, 13, 1, 0, 0, 0}, {2018, 2, 29, 0, 0, 0}, {2018, 4, 31, 0, 0, 0},
                          {2018, 1, 1, 24, 0, 0}, {2018, 1, 1, 0, 60, 0}, {2018, 1, 1, 0, 0, 60},
                          {99, 1, 1, 0, 0, 0},    {10000, 1, 1, 0, 0, 0}, {2018, 0, 1, 0, 0, 0}};
    for (const auto& f : bad) {
        try {
            DateTime::fromCivil(f[0], f[1], f[2], f[3], f[4], f[5]);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << f[0] << "-" << f[1] << "-" << f[2] << " " << f[3] << ":" << f[4] << ":" << f[5];
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), kErrOverflow);
        }
    }
}

TEST(DateTime, SystemNowIsARealDate) {
    const DateTime now = DateTime::systemNow();
    EXPECT_GE(now.year(), 2020);
    EXPECT_LE(now.year(), 9999);
}
