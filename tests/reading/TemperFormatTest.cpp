// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/TemperFormat.h"

#include "base/NumberText.h"

#include <gtest/gtest.h>

using cv::reading::GetTemperFormat;
using cv::reading::TooltipText;

namespace {

// Checks how a temperature reading becomes the stamp's text and the tooltip's. One table runs
// through formats 0 to 9 and a number on either side of them. The other tests pin the decimal
// separator: the stamp shows a point even while a comma is set, and the tooltip follows the
// setting. The separator outlives a test, so a guard object sets it for one scope and restores the
// old one on leaving.
struct SeparatorGuard {
    // Initialized before the constructor's body runs, so it holds the separator found, not the one
    // being set.
    char saved = cv::decimalSeparator();
    explicit SeparatorGuard(char sep) { cv::setDecimalSeparator(sep); }
    ~SeparatorGuard() { cv::setDecimalSeparator(saved); }
};

struct FormatCase {
    double reading;
    int format;
    const char* expected;
};

} // namespace

TEST(TemperFormat, EveryFormatGivesItsPatternAndSuffix) {
    // Formats 0 to 4 keep one decimal; 5 to 9 round to a whole number, halves away from zero: 6.5
    // gives +7 and -6.5 gives -7. The sign is that of the reading before rounding, so -0.3 in
    // format 5 is "-0".
    const FormatCase cases[] = {
        {6.5, 0, "+6.5"},          {6.5, 1, "+6.5\u00B0"},     {6.5, 2, "+6.5 \u00B0"},
        {6.5, 3, "+6.5\u00B0C"},   {6.5, 4, "+6.5 \u00B0C"},   {6.5, 5, "+7"},
        {6.5, 6, "+7\u00B0"},      {6.5, 7, "+7 \u00B0"},      {6.5, 8, "+7\u00B0C"},
        {6.5, 9, "+7 \u00B0C"},    {-12.04, 0, "-12.0"},        {-12.04, 4, "-12.0 \u00B0C"},
        {-12.04, 6, "-12\u00B0"},  {0, 0, "+0.0"},              {0, 6, "+0\u00B0"},
        {-0.3, 0, "-0.3"},         {-0.3, 5, "-0"},             {12.25, 4, "+12.3 \u00B0C"},
        {-6.5, 5, "-7"},           {-0.04, 0, "-0.0"},
        // A number outside 0..9 from an edited store: bare patterns.
        {6.5, -1, "+6.5"},         {6.5, 10, "+7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTemperFormat(c.reading, c.format), c.expected) << c.reading << " in format " << c.format;
}

TEST(TemperFormat, StampShowsAPointOnACommaLocale) {
    SeparatorGuard comma(',');
    EXPECT_EQ(GetTemperFormat(6.5, 3), "+6.5\u00B0C");
}

TEST(TemperFormat, TooltipCarriesReadingAndTimeWithTheLocaleSeparator) {
    const auto when = cv::DateTime::fromCivil(2018, 5, 7, 14, 5, 0);
    EXPECT_EQ(TooltipText(6.5, when), "+6.5 \u00B0C\r\n7.05.2018 \u0432 14:05");
    EXPECT_EQ(TooltipText(-0.04, when), "-0.0 \u00B0C\r\n7.05.2018 \u0432 14:05");
    SeparatorGuard comma(',');
    EXPECT_EQ(TooltipText(6.5, when), "+6,5 \u00B0C\r\n7.05.2018 \u0432 14:05");
}
