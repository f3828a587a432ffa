// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Alerts.h"

#include "platform/stores/SettingsStore.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cv::history {

namespace {

// Turns stored alert settings into numbers and judges temperature readings against them. start()
// and settingsChanged() pass the settings through apply(), and reading() does so again before it
// judges a value, so a changed setting counts from the next reading at the latest. One loop timer
// measures the silence; it and the two marks carry their state from reading to reading.
std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

} // namespace

std::optional<double> parseThreshold(std::string_view text) {
    std::string t(trimmed(text));
    if (t.empty()) return std::nullopt;
    for (char& c : t)
        if (c == ',') c = '.';
    // std::from_chars takes no leading plus, so " +4,5 " has become "4.5" here; a lone "+" leaves
    // an empty text, which from_chars refuses.
    if (t.front() == '+') t.erase(0, 1);
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    // The end check refuses trailing text, including an exponent such as "1e1". from_chars accepts
    // "nan", which would pass both range comparisons, hence isfinite.
    if (r.ec != std::errc{} || r.ptr != t.data() + t.size() || !std::isfinite(v) || v < -100 || v > 100)
        return std::nullopt;
    return v;
}

std::optional<int> parseSilentMinutes(std::string_view text) {
    const std::string_view t = trimmed(text);
    int v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc{} || r.ptr != t.data() + t.size() || v < 1 || v > kMaxSilentMinutes)
        return std::nullopt;
    return v;
}

AlertSettings readAlertSettings() {
    AlertSettings s;
    auto get = [](const char* key) { return platform::settingsRead("Calorvane", "Options", key).value_or(""); };
    s.low = parseThreshold(get(kAlertLowKey));
    s.high = parseThreshold(get(kAlertHighKey));
    s.silentMinutes = parseSilentMinutes(get(kAlertSilentKey));
    return s;
}

AlertWatch::AlertWatch(platform::EventLoop& loop, std::function<AlertSettings()> settings, Notify notify)
    : loop_(loop), settings_(std::move(settings)), notify_(std::move(notify)) {}

AlertWatch::~AlertWatch() {
    // The timer's callback holds this object's address, so it must not outlive it.
    if (silence_) loop_.stopTimer(silence_);
}

void AlertWatch::start() {
    apply(settings_());
    armSilence();
}

void AlertWatch::settingsChanged() {
    const AlertSettings s = settings_();
    const bool silenceChanged = s.silentMinutes != current_.silentMinutes;
    apply(s);
    // After an announced silence a new length starts no timer; the next reading does.
    if (silenceChanged && !silent_) armSilence();
}

void AlertWatch::apply(const AlertSettings& s) {
    // A mark that moved starts again: the next reading on its safe side arms it.
    if (s.low != low_.at) low_ = Mark{s.low, false};
    if (s.high != high_.at) high_ = Mark{s.high, false};
    if (!s.silentMinutes) {
        if (silence_) loop_.stopTimer(silence_);
        silence_ = 0;
        // With the silence turned off, the next reading must not announce a return.
        silent_ = false;
    }
    current_ = s;
}

void AlertWatch::armSilence() {
    if (silence_) loop_.stopTimer(silence_);
    silence_ = 0;
    if (!current_.silentMinutes) return;
    // The product fits an int: 10080 minutes are 604,800,000 ms.
    silence_ = loop_.startTimer(*current_.silentMinutes * 60'000, [this] {
        // Stopping the timer in its own callback makes one silence alert once, however long it
        // lasts.
        loop_.stopTimer(silence_);
        silence_ = 0;
        silent_ = true;
        notify_(Alert{AlertKind::Silent, last_.value_or(std::nan("")), loop_.localNow(), *current_.silentMinutes});
    });
}

void AlertWatch::reading(double c, const DateTime& time) {
    apply(settings_());
    last_ = c;
    if (silent_) {
        silent_ = false;
        notify_(Alert{AlertKind::Back, c, time, current_.silentMinutes.value_or(0)});
    }
    armSilence();
    // Each mark alerts on a reading on its far side after one on its near
    // side; after an alert the near side counts only from the clearing margin.
    auto watch = [&](Mark& m, bool beyond, bool cleared, AlertKind kind) {
        if (!m.at) return;
        if (beyond) {
            if (m.armed) {
                notify_(Alert{kind, c, time, 0});
                m.fired = true;
            }
            m.armed = false;
        } else if (!m.armed && (!m.fired || cleared)) {
            m.armed = true;
            m.fired = false;
        }
    };
    // With a low mark of 5.0, a reading of 6.0 arms it, 5.0 alerts, 5.3 changes nothing and 5.5
    // arms it again.
    if (low_.at) watch(low_, c <= *low_.at, c >= *low_.at + kAlertClearing, AlertKind::Low);
    if (high_.at) watch(high_, c >= *high_.at, c <= *high_.at - kAlertClearing, AlertKind::High);
}

} // namespace cv::history
