// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::history {

// The history of readings: a file of fixed 16-byte records after a 16-byte
// header, so that a reader can tell a torn or damaged record from the good
// ones around it and read the newest records from the end.
//
//   header:  "CVHISTORY1" + five zero bytes + '\n'
//   record:  0 kind ('R' one reading, 'H' one hour), 1 format (1),
//            2 count (u16: readings behind it; 1 for a reading),
//            4 time (u32: seconds since 2000-01-01 00:00 local time; for an
//              hour, the hour's start), 8 min, 10 mean, 12 max (i16 each,
//              tenths of °C; a reading has all three equal), 14 the low 16 bits
//            of the CRC-32 of bytes 0..13.
//
// All numbers are little-endian. The thermometer alone writes the file: it
// appends one record per reading and now and then compacts it (the readings
// of the last 7 days stay, older ones become one record per hour, hours older
// than 10 years go).
inline constexpr size_t kRecordBytes = 16;
inline constexpr std::string_view kHeader{"CVHISTORY1\0\0\0\0\0\n", kRecordBytes};

struct Record {
    enum class Kind : uint8_t { Reading = 'R', Hour = 'H' };
    Kind kind = Kind::Reading;
    uint16_t count = 1;
    DateTime time;
    int16_t min = 0;  // tenths of °C
    int16_t mean = 0;
    int16_t max = 0;
    bool operator==(const Record&) const = default;
};

// A reading as a record, or nullopt when it cannot be stored: a time before
// 2000 or after 2136, or a value beyond ±3276.7 °C or not a number.
std::optional<Record> readingRecord(double celsius, const DateTime& time);
double celsius(int16_t tenths);

std::string encode(const Record& r);
// The record in the 16 bytes, or nullopt when they are not a sound record.
std::optional<Record> decode(std::string_view bytes);

// What a parse of a file's bytes found.
struct Parsed {
    bool headerOk = false;      // false: not a history file at all (nothing else is set)
    std::vector<Record> records; // the sound ones, in file order
    size_t damaged = 0;          // records that failed their check, skipped
    size_t tornBytes = 0;        // bytes of a last, incomplete record
};
Parsed parse(std::string_view bytes);

// The file's place: $XDG_STATE_HOME/Calorvane/history.bin when the variable
// holds an absolute path, else ~/.local/state/Calorvane/history.bin. Read anew
// on each call.
std::string historyPath();

// The largest history file a reader takes; a full one is about 3.6 MB.
inline constexpr int64_t kMaxHistoryBytes = int64_t{16} << 20;

enum class LoadStatus { Ok, Absent, NotRegular, TooLarge, Unreadable, NotHistory };
const char* statusText(LoadStatus s);

struct Loaded {
    LoadStatus status = LoadStatus::Absent;
    Parsed parsed;
};
// Reads the whole file without blocking (O_NONBLOCK, a regular file only, up
// to kMaxHistoryBytes). Never throws; says nothing.
Loaded load(const std::string& path);

// The records whose time is at or after `since`, read from the end of the file
// back to the first record before it (today's readings are a few kilobytes at
// the end of a file of megabytes). Damaged records are skipped. Empty for a
// file that is absent or cannot be read.
std::vector<Record> loadSince(const std::string& path, const DateTime& since);

// Reads n bytes from `from` of an open file into `out` (resized to what was
// read); true when all n came.
bool readAt(int fd, std::string& out, int64_t from, size_t n);

// How long the readings themselves are kept, and the hours.
inline constexpr int64_t kRawKeepSeconds = int64_t{7} * 86400;
inline constexpr int64_t kHourKeepSeconds = int64_t{3653} * 86400;
// Bounds that keep the file under 4 MiB whatever the poll period and the
// servers' clocks: at most this many readings (the oldest go into their hours
// first) and this many hours (the oldest go).
inline constexpr size_t kMaxRawRecords = 131072;
inline constexpr size_t kMaxHourRecords = 90000;

// The compacted form of the records as of `now`: the hours, oldest first,
// then the readings, oldest first, one per time. Nothing is lost but what the
// keeping rules drop: every reading is either kept or counted in its hour.
std::vector<Record> compact(const std::vector<Record>& records, const DateTime& now);

// The header followed by the records.
std::string fileBytes(const std::vector<Record>& records);

// The lowest and the highest reading at or after `since` (the first of equal
// values), for "today's low and high"; hours count with their own minimum and
// maximum at the hour's start.
struct LowHigh {
    double min = 0, max = 0;
    DateTime minTime, maxTime;
};
std::optional<LowHigh> lowHigh(const std::vector<Record>& records, const DateTime& since);

// Midnight of the day of `t`.
DateTime startOfDay(const DateTime& t);

} // namespace cv::history
