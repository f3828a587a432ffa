// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/DateTime.h"

#include "base/AppError.h"

#include <cmath>
#include <ctime>

namespace cv {

namespace {

constexpr int64_t kDay = 86400;

// Days from 1970-01-01 to a proleptic Gregorian civil date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
    int year;
    int month;
    int day;
};

Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// 1899-12-30, the zero date-time, counted from 1970-01-01.
const int64_t kEpochDays = daysFromCivil(1899, 12, 30);

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

} // namespace

DateTime DateTime::fromCivil(int year, int month, int day, int hour, int minute, int second) {
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw AppError(kErrOverflow, "Overflow", "DateTime");
    const int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays;
    return fromSerialSeconds(days * kDay + hour * 3600 + minute * 60 + second);
}

DateTime DateTime::fromOleDate(double ole) {
    if (!std::isfinite(ole) || std::fabs(ole) > 3.0e6) throw AppError(kErrOverflow, "Overflow", "DateTime");
    // The whole part counts days either side of the zero date; the fraction is
    // always the time of day counted forward from midnight.
    const double whole = std::trunc(ole);
    const auto timeOfDay = static_cast<int64_t>(std::llround(std::fabs(ole - whole) * kDay));
    return fromSerialSeconds(static_cast<int64_t>(whole) * kDay + timeOfDay);
}

double DateTime::toOleDate() const {
    const int64_t day = floorDiv(secs_, kDay);
    const int64_t tod = secs_ - day * kDay;
    const double frac = static_cast<double>(tod) / kDay;
    // Before the zero date the whole part is negative but the fraction still
    // adds time of day, so it is subtracted from the (negative) day number.
    if (day < 0) return static_cast<double>(day) - frac;
    return static_cast<double>(day) + frac;
}

int DateTime::year() const {
    return civilFromDays(floorDiv(secs_, kDay) + kEpochDays).year;
}
int DateTime::month() const {
    return civilFromDays(floorDiv(secs_, kDay) + kEpochDays).month;
}
int DateTime::day() const {
    return civilFromDays(floorDiv(secs_, kDay) + kEpochDays).day;
}
int DateTime::hour() const {
    return static_cast<int>((secs_ - floorDiv(secs_, kDay) * kDay) / 3600);
}
int DateTime::minute() const {
    return static_cast<int>((secs_ - floorDiv(secs_, kDay) * kDay) / 60 % 60);
}
int DateTime::second() const {
    return static_cast<int>((secs_ - floorDiv(secs_, kDay) * kDay) % 60);
}

DateTime DateTime::systemNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // A leap second (tm_sec 60) is folded into the minute's last second.
    return fromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

} // namespace cv
