// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace cv {

// A local (wall-clock) date and time with one-second resolution. It is a plain
// civil value: no time zone is attached, as the system's readings carry none.
// The zero value is 30 December 1899 00:00:00, which the system treats as
// "never" and which is earlier than any real reading.
class DateTime {
public:
    constexpr DateTime() = default;

    // Builds a value from civil fields; throws AppError 6 when a field is out of
    // range (month 1..12, day valid for the month, hour 0..23, minute/second 0..59,
    // year 100..9999).
    static DateTime fromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // Seconds since the zero date-time (negative before it).
    static constexpr DateTime fromSerialSeconds(int64_t s) { DateTime d; d.secs_ = s; return d; }

    // OLE Automation date: days since 30 December 1899 as the whole part, the time
    // of day as the fraction; for negative values the fraction still counts
    // forward from midnight (-1.25 is 29 December 1899 06:00). Rounded to the
    // nearest second.
    static DateTime fromOleDate(double ole);
    double toOleDate() const;

    int64_t serialSeconds() const { return secs_; }
    bool isZero() const { return secs_ == 0; }

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    // Whole seconds from this value to `later` (negative when later < this).
    int64_t secondsTo(const DateTime& later) const { return later.secs_ - secs_; }
    DateTime addSeconds(int64_t s) const { return fromSerialSeconds(secs_ + s); }

    // The current local time read from the system clock. Only platform::EventLoop's
    // real backend calls this; everything else asks the loop.
    static DateTime systemNow();

    auto operator<=>(const DateTime&) const = default;

private:
    int64_t secs_ = 0;
};

} // namespace cv
