// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"
#include "platform/eventloop/EventLoop.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cv::history {

// The alert settings, in the settings store beside the others: "AlertLow" and
// "AlertHigh" (°C as decimal text, a point or a comma; absent or empty = off)
// and "AlertSilent" (whole minutes without a reading, 1..10080; absent = off).
struct AlertSettings {
    std::optional<double> low, high;
    std::optional<int> silentMinutes;
    bool operator==(const AlertSettings&) const = default;
};
inline constexpr const char* kAlertLowKey = "AlertLow";
inline constexpr const char* kAlertHighKey = "AlertHigh";
inline constexpr const char* kAlertSilentKey = "AlertSilent";
// How far a reading must come back from a threshold before it may alert again.
inline constexpr double kAlertClearing = 0.5;
inline constexpr int kMaxSilentMinutes = 10080; // a week

// A threshold's text as a temperature, or nullopt for an empty text or one
// that is not a number in -100..100 °C.
std::optional<double> parseThreshold(std::string_view text);
std::optional<int> parseSilentMinutes(std::string_view text);
// Reads the three settings; a value that does not parse is off.
AlertSettings readAlertSettings();

enum class AlertKind { Low, High, Silent, Back };
struct Alert {
    AlertKind kind;
    double temperature = 0; // the reading (Low, High, Back), or the last one (Silent)
    DateTime time;          // its time, or the local time the silence was noticed
    int minutes = 0;        // Silent: the setting
};

// Watches the readings for the alerts: a reading at or below the low mark (at
// or above the high one) after one on the other side alerts once; the mark
// alerts again only after a reading back by kAlertClearing. No reading for
// the silent minutes alerts once, and the first reading after it once more.
// The silence is one loop timer, re-armed with each reading: between readings
// it costs no wake-up.
class AlertWatch {
public:
    using Notify = std::function<void(const Alert&)>;
    AlertWatch(platform::EventLoop& loop, std::function<AlertSettings()> settings, Notify notify);
    ~AlertWatch();
    AlertWatch(const AlertWatch&) = delete;
    AlertWatch& operator=(const AlertWatch&) = delete;

    // Reads the settings and arms the silence (the program has just started).
    void start();
    void reading(double celsius, const DateTime& time);
    // The settings were changed (by the options tool): read them again now.
    void settingsChanged();

private:
    // One threshold's state: whether its side was left (armed) so that the
    // next crossing alerts.
    struct Mark {
        std::optional<double> at;
        bool armed = false;
        bool fired = false; // it alerted, and the reading has not come back by the margin since
    };
    void apply(const AlertSettings& s);
    void armSilence();

    platform::EventLoop& loop_;
    std::function<AlertSettings()> settings_;
    Notify notify_;
    AlertSettings current_;
    Mark low_, high_;
    platform::EventLoop::TimerId silence_ = 0;
    bool silent_ = false; // a silence was announced and no reading came since
    std::optional<double> last_;
};

} // namespace cv::history
