// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sandbox/Confinement.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cv::server {

// One attempt to read the temperature: a value in degrees Celsius, or the
// reason why there is none.
struct Reading {
    std::optional<double> celsius;
    std::string error;

    static Reading good(double c) { return {c, {}}; }
    static Reading bad(std::string why) { return {std::nullopt, std::move(why)}; }
};

// The plausible range of any source: a value beyond it is a fault of the
// source, not a temperature.
inline constexpr double kMaxAbsCelsius = 1000;

// Where the server's temperature comes from. A reading is started with
// start(); most sources finish at once and return their result. A source that
// needs time (a command) returns nothing from start() and is then resumed by
// the server's loop whenever one of pendingFds() is readable or
// pendingDeadlineMs() has passed, until resume() returns the result.
// Everything runs on the server's one thread.
class Source {
public:
    virtual ~Source() = default;
    // What the log calls the source, such as "w1 sensor 28-0316a2799cff".
    virtual std::string describe() const = 0;
    // `wall` is the wall-clock time of the start (the day curve uses it);
    // `nowMs` the monotonic time.
    virtual std::optional<Reading> start(std::time_t wall, int64_t nowMs) = 0;
    // While a reading is under way: the descriptors to wait for (-1 for
    // none) and the monotonic time by which resume() must be called again.
    virtual std::array<int, 2> pendingFds() const { return {-1, -1}; }
    virtual int64_t pendingDeadlineMs() const { return 0; }
    virtual std::optional<Reading> resume(int64_t /*nowMs*/) { return std::nullopt; }
    // The files the source reads (or runs), resolved now: the server confines
    // itself to them before it answers anything. None by default.
    virtual std::vector<platform::FileRule> fileRules() const { return {}; }
};

// The first whitespace-separated word of a text that is a number, with "." or
// "," as its decimal separator; nothing when there is none. Non-finite values
// and values beyond kMaxAbsCelsius do not count.
std::optional<double> firstNumber(const std::string& text);

// A text read from a file, at most `maxBytes` of it; nothing (with the reason)
// when the file cannot be opened or read.
std::optional<std::string> readSmallFile(const std::string& path, std::string& why, size_t maxBytes = 4096);

std::unique_ptr<Source> fixedSource(double celsius);
// The first number in the file. It may be replaced by renaming a new file
// over it: the file's folder is what the source may read.
std::unique_ptr<Source> fileSource(std::string path);
// A 1-wire temperature sensor under `root` (normally /sys/bus/w1/devices):
// the named device, or, with an empty name, the first DS18B20 (a name starting
// "28-") found at each reading. Its `temperature` file (millidegrees) is read
// when there is one, otherwise `w1_slave`, whose first line must end in "YES"
// (the sensor's CRC matched) and whose second carries "t=" and millidegrees.
// 85000 exactly is the sensor's power-on value, not a measurement.
std::unique_ptr<Source> w1Source(std::string root, std::string device);
// A hardware-monitor input such as /sys/class/hwmon/hwmon0/temp1_input
// (millidegrees).
std::unique_ptr<Source> hwmonSource(std::string path);
// A program run with an argument vector (never through a shell), in a process
// group of its own, standard input and error on /dev/null; its first number on
// standard output is the reading. The reading is taken when the program
// itself exits with status 0 within `limitMs`, from what it has written by
// then, even if something it started still holds its output open. When it
// has exited, and at the limit, its process group is killed, and in a process
// that adopts orphans (adoptOrphans) every other child of the process too,
// until none is left: whatever the program started ends with it, even what
// left its group or session, or was forked twice.
std::unique_ptr<Source> commandSource(std::vector<std::string> argv, int64_t limitMs);

// Makes this process the reaper of its descendants (Linux: a child
// subreaper): whatever a command starts and leaves behind becomes a child of
// this process instead of the system's, and so can be ended and reaped. Only
// for a process whose every child is a command's, such as the server; the
// command source then ends all of them. False (and nothing changed) where
// the system has no such thing.
bool adoptOrphans();
// A simulated day curve from the local time: coldest at four in the morning,
// warmest at four in the afternoon.
std::unique_ptr<Source> curveSource();

} // namespace cv::server
