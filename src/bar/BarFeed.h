// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/HistoryFile.h"

#include "base/DateTime.h"
#include "platform/eventloop/EventLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cv::client {
class ctlTemper;
class SilenceWatch;
}

namespace cv::bar {

// The two line forms of the status-bar output: one JSON object a line (the
// form custom bar modules take), or the bare temperature text a line.
enum class BarForm { Json, Text };

// How the reading stands: fresh, older than 1020 s (the stamp's stale rule),
// or offline (no reading yet, or a full round of the endpoints went by
// without one).
enum class BarClass { Fresh, Stale, Offline };
const char* className(BarClass c);

// What a bar shows at one moment, and the reading behind it.
struct BarState {
    std::string text;    // the stamp's text in the chosen format ("+6°")
    std::string tooltip; // the tray tooltip on one line ("+6.0 °C 18.12.2026 в 20:42")
    BarClass cls = BarClass::Fresh;
    bool hasReading = true; // false until a first reading (none cached)
    double temperature = 0; // corrected, as shown
    DateTime time;          // the reading's own time
    int64_t age = 0;        // whole seconds of the reading's age (the client's readingAgeMs)
    // The local day's lowest and highest reading from the history, when it holds any.
    std::optional<history::LowHigh> day;
};

// {"text": …, "tooltip": …, "class": …, "temperature": …, "time": "yyyy-mm-ddThh:nn:ss", "age": …}
// followed, when the day has readings in the history, by "min", "max", "min_time" and "max_time".
// A temperature that is not a finite number is written as null; without a
// reading the temperature, time and age are null.
std::string jsonLine(const BarState& state);

// The temperature client for a status bar: the same client, poll cycle,
// formats and stale rule as the stamp, with no window of any kind. The
// settings store is read (provider, format) and never written, and neither is
// the reading cache: several bars may run at once beside the stamp, and the
// cache belongs to the stamp. The correction comes from the cache, as the
// stamp's does.
//
// A line is written at start (the cached reading) and then each time what the
// bar shows changes: text, tooltip or class for the JSON form, the text alone
// for the bare form. The bare form's first line waits for the first answer,
// at most one reply window (2 s): a bar that reads its command's output a
// chunk at a time shows the first line of a chunk, so the cached (or "?")
// line with the reading right behind it would leave the older text in view
// until the temperature moved. Everything runs on the loop's thread.
class BarFeed {
public:
    using LineWriter = std::function<void(const std::string& line)>;

    BarFeed(platform::EventLoop& loop, BarForm form, LineWriter write);
    ~BarFeed();
    BarFeed(const BarFeed&) = delete;
    BarFeed& operator=(const BarFeed&) = delete;

    // Reads the settings, configures the client (the first provider's
    // endpoints as the stamp chooses them: `endpointOverride`, else the
    // "Endpoints" setting, else the built-in list), writes the first line and
    // starts polling. Throws the client's AppError when it cannot start (its
    // socket does not bind).
    void start(const std::string& endpointOverride = {});

    BarState current() const;
    client::ctlTemper& client() { return *client_; }

private:
    void onReading();
    void endHold();
    void armStale();
    void show();

    platform::EventLoop& loop_;
    BarForm form_;
    LineWriter write_;
    std::unique_ptr<client::ctlTemper> client_;
    std::unique_ptr<client::SilenceWatch> silence_;
    int format_ = 6;
    platform::EventLoop::TimerId staleTimer_ = 0;
    platform::EventLoop::TimerId holdTimer_ = 0; // the bare form's first line, waiting for the first answer
    std::string shown_;
    bool anyShown_ = false;
};

} // namespace cv::bar
