// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Sources.h"

#include <functional>

namespace cv::server {

// A source read at most once per interval, with the last good reading kept:
// a reply always carries the value and the time of the last good reading, so
// that when a sensor dies the time stops moving and the thermometers show
// their stale sign rather than an old number passed off as new. The source's
// state is logged once per change (good, or failing with a reason), never
// once per reading.
class SourceCache {
public:
    using Log = std::function<void(const std::string& line)>;

    SourceCache(std::unique_ptr<Source> source, int64_t intervalMs, Log log);

    // Starts a reading when none is under way and the last one started at
    // least the interval ago (or never). A source that answers at once has
    // its result in last() on return.
    void refresh(std::time_t wall, int64_t nowMs);
    // For the server's loop while a reading is under way.
    bool pending() const { return pending_; }
    std::array<int, 2> pendingFds() const { return source_->pendingFds(); }
    int64_t pendingDeadlineMs() const { return source_->pendingDeadlineMs(); }
    void resume(std::time_t wall, int64_t nowMs);

    struct Good {
        double celsius = 0;
        std::time_t at = 0; // wall-clock time of the reading
    };
    const std::optional<Good>& last() const { return last_; }
    const Source& source() const { return *source_; }

private:
    void settle(const Reading& r, std::time_t wall);

    std::unique_ptr<Source> source_;
    int64_t intervalMs_;
    Log log_;
    bool pending_ = false;
    bool started_ = false;
    int64_t startedMs_ = 0;
    std::optional<Good> last_;
    std::optional<std::string> state_; // "" while good, else the failure last logged
};

} // namespace cv::server
