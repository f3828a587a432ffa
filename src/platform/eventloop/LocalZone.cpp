// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/eventloop/LocalZone.h"

#include "base/AppError.h"

#include <algorithm>
#include <ctime>

namespace cv::platform {

namespace {

// The C library's conversion of a moment to local civil fields, thread-safe.
bool toLocalFields(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

std::tm civilFields(const DateTime& t) {
    std::tm tm{};
    tm.tm_year = t.year() - 1900;
    tm.tm_mon = t.month() - 1;
    tm.tm_mday = t.day();
    tm.tm_hour = t.hour();
    tm.tm_min = t.minute();
    tm.tm_sec = t.second();
    return tm;
}

bool sameCivil(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

} // namespace

DateTime systemLocalTime(int64_t clockSeconds) {
    const std::time_t t = static_cast<std::time_t>(clockSeconds);
    std::tm tm{};
    if (!toLocalFields(t, tm)) return utcLocalTime(clockSeconds);
    try {
        // A leap second (tm_sec 60) is folded into the minute's last second.
        return DateTime::fromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                   std::min(tm.tm_sec, 59));
    } catch (const AppError&) {
        return utcLocalTime(clockSeconds); // a year the civil type cannot hold
    }
}

LocalMoments systemMoments(const DateTime& local) {
    // The civil time read once as standard time and once as summer time; each
    // reading that the zone turns back into the same civil time is a moment
    // of it. mktime alone (tm_isdst -1) picks one of two for a repeated time.
    const std::tm want = civilFields(local);
    int64_t found[2] = {0, 0};
    int n = 0;
    for (const int dst : {0, 1}) {
        std::tm tm = want;
        tm.tm_isdst = dst;
        const std::time_t t = std::mktime(&tm);
        std::tm back{};
        if (!toLocalFields(t, back) || !sameCivil(back, want)) continue;
        if (n == 1 && found[0] == static_cast<int64_t>(t)) continue;
        found[n++] = static_cast<int64_t>(t);
    }
    if (n == 2) return {std::min(found[0], found[1]), std::max(found[0], found[1])};
    if (n == 1) return {found[0], found[0]};
    // Skipped by the spring's change: read by the standard offset, the one in
    // force before the change.
    std::tm tm = want;
    tm.tm_isdst = 0;
    const std::time_t t = std::mktime(&tm);
    std::tm back{};
    if (!toLocalFields(t, back)) return utcMoments(local); // beyond what the C library converts
    return {static_cast<int64_t>(t), static_cast<int64_t>(t)};
}

} // namespace cv::platform
