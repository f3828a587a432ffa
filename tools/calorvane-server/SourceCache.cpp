// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceCache.h"

#include <cstdio>

namespace cv::server {

namespace {

// Local time; the 19 characters of a date with a four-digit year fit the buffer.
std::string clockText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
}

} // namespace

SourceCache::SourceCache(std::unique_ptr<Source> source, int64_t intervalMs, Log log)
    : source_(std::move(source)), intervalMs_(intervalMs), log_(std::move(log)) {}

void SourceCache::refresh(std::time_t wall, int64_t nowMs) {
    // The interval runs from the start of the last reading, not its end.
    if (pending_ || (started_ && nowMs - startedMs_ < intervalMs_)) return;
    started_ = true;
    startedMs_ = nowMs;
    // A result at once is settled here; otherwise resume() must be called until one comes.
    if (auto r = source_->start(wall, nowMs))
        settle(*r, wall);
    else
        pending_ = true;
}

void SourceCache::resume(std::time_t wall, int64_t nowMs) {
    if (!pending_) return;
    if (auto r = source_->resume(nowMs)) {
        pending_ = false;
        settle(*r, wall);
    }
}

void SourceCache::settle(const Reading& r, std::time_t wall) {
    if (r.celsius) {
        // Dated when the reading is settled, not when it was started.
        last_ = Good{*r.celsius, wall};
        // An unset state_ differs from an empty string, so the first good reading is logged too.
        if (state_ != std::string()) {
            char value[32];
            std::snprintf(value, sizeof value, "%.2f", *r.celsius);
            log_("source: " + source_->describe() + " reads " + value + " C");
        }
        state_ = std::string();
        return;
    }
    // A repeated failure stays silent, a different reason is logged; last_ is kept either way.
    if (state_ == r.error) return;
    state_ = r.error;
    log_("source: " + source_->describe() + " fails: " + r.error +
         (last_ ? "; serving the reading of " + clockText(last_->at) : "; no reading to serve"));
}

} // namespace cv::server
