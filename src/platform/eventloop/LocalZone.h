// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"

#include <cstdint>

namespace cv::platform {

// Seconds from the zero date-time (30 December 1899) to 1 January 1970, where
// the system clock counts from.
inline constexpr int64_t kClockEpochSerial = 25569LL * 86400;

// The moments of the system clock (seconds since 1 January 1970 UTC) at which
// the local clock reads one civil time. Most times have one moment (earlier ==
// later); a time in the hour that repeats when summer time ends has two; a time
// that the spring's change skips has none, and stands for the moment it would
// have by the offset in force before the change.
struct LocalMoments {
    int64_t earlier = 0;
    int64_t later = 0;
};

// The system's own zone: the TZ variable (a POSIX rule string such as
// "CET-1CEST,M3.5.0,M10.5.0/3" needs no zone files) or the zone files.
DateTime systemLocalTime(int64_t clockSeconds);
LocalMoments systemMoments(const DateTime& local);

// A fixed zone at UTC: the civil time is the clock's own.
inline DateTime utcLocalTime(int64_t clockSeconds) {
    return DateTime::fromSerialSeconds(clockSeconds + kClockEpochSerial);
}
inline LocalMoments utcMoments(const DateTime& local) {
    const int64_t s = local.serialSeconds() - kClockEpochSerial;
    return {s, s};
}

} // namespace cv::platform
