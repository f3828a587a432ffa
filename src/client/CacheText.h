// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"

#include <optional>
#include <string>
#include <string_view>

namespace cv::client {

// The text forms of the last-reading cache. They are fixed, whatever the
// user's regional settings, because older installations wrote them so.

// Decimal text with a comma as the decimal separator and no grouping:
// 4,5 or -12 or -0,3.
std::string formatCacheNumber(double value);
// Reads a number written with a comma (a point is taken as well). Nothing
// when the text is not a finite number.
std::optional<double> parseCacheNumber(std::string_view text);

// "dd.mm.yyyy h:nn:ss" (24.10.2012 18:33:00, 05.01.2013 7:05:00); exactly
// midnight is the date alone.
std::string formatCacheTime(const DateTime& t);
// Reads "d.m.yyyy", "d.m.yyyy h:nn" or "d.m.yyyy h:nn:ss" (day, month and
// hour with one or two digits), blanks around allowed. Nothing otherwise.
std::optional<DateTime> parseCacheTime(std::string_view text);

// The time the cache holds when nothing was ever stored: 24.10.2012 18:33.
inline constexpr const char* kDefaultCacheTime = "24.10.2012 18:33";

} // namespace cv::client
