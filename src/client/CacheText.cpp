// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/CacheText.h"

#include "base/AppError.h"
#include "base/NumberText.h"
#include "protocol/TemperProtocol.h"

#include <cmath>
#include <cstdio>

namespace cv::client {

// The wire protocol is spoken here throughout.
using namespace cv::protocol;

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string formatCacheNumber(double value) {
    std::string text = formatGeneral(value, ',');
    // Fifteen digits round the very largest doubles up beyond the range, and
    // such a text would read back as no number at all. They are written as the
    // largest fifteen-digit value instead, so that what is written reads back.
    if (std::isfinite(value) && !parseCacheNumber(text))
        text = value < 0 ? "-1,79769313486231E+308" : "1,79769313486231E+308";
    return text;
}

std::optional<double> parseCacheNumber(std::string_view text) {
    try {
        const double v = parseDoubleWith(text, ',');
        if (!std::isfinite(v)) return std::nullopt;
        return v;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::string formatCacheTime(const DateTime& t) {
    char buf[48];
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) {
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.day(), t.month(), t.year());
    } else {
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %d:%02d:%02d", t.day(), t.month(), t.year(), t.hour(),
                      t.minute(), t.second());
    }
    return buf;
}

std::optional<DateTime> parseCacheTime(std::string_view text) {
    const std::string_view s = trimBlanks(text);
    const size_t blank = s.find(' ');
    if (blank == std::string_view::npos) return parseReplyDateTime(s, "0:00");
    std::string_view time = s.substr(blank + 1);
    while (!time.empty() && time.front() == ' ')
        time.remove_prefix(1);
    if (time.empty()) return std::nullopt;
    return parseReplyDateTime(s.substr(0, blank), time);
}

} // namespace cv::client
