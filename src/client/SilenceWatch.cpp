// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/SilenceWatch.h"

#include "client/ctlTemper.h"

#include <algorithm>

namespace cv::client {

namespace {

// The client waits this long for each endpoint's reply before it tries the next.
constexpr int64_t kReplyWaitMs = 2000;
// The poll's deadline may be met this much late.
constexpr int64_t kTickSlackMs = 1000;
// The longest a loop timer waits; a longer wait is cut to this.
constexpr int64_t kLongestWaitMs = 86'400'000;

} // namespace

SilenceWatch::SilenceWatch(platform::EventLoop& loop, const ctlTemper& client, std::function<void()> changed)
    : loop_(loop), client_(client), changed_(std::move(changed)) {}

SilenceWatch::~SilenceWatch() {
    if (timer_) loop_.stopTimer(timer_);
}

int64_t SilenceWatch::roundMs() const {
    const Provider& p = client_.provider(client_.Prov());
    return std::max<int64_t>(1, p.Count) * kReplyWaitMs;
}

std::vector<std::string> SilenceWatch::asked() const {
    const Provider& p = client_.provider(client_.Prov());
    std::vector<std::string> out;
    for (const std::string& ip : p.IPs) {
        if (ip.empty()) continue;
        // An endpoint that names its port already is shown as it is.
        out.push_back(ip.find(':') == std::string::npos ? ip + ":" + std::to_string(client_.serverPort()) : ip);
    }
    return out;
}

void SilenceWatch::started() { arm(roundMs()); }

void SilenceWatch::reading() {
    arm(std::max<int64_t>(client_.OprosTime(), 1) * 1000 + kTickSlackMs + roundMs());
    silent_ = false;
}

void SilenceWatch::arm(int64_t afterMs) {
    if (timer_) loop_.stopTimer(timer_);
    timer_ = loop_.startTimer(static_cast<int>(std::min(afterMs, kLongestWaitMs)), [this] {
        loop_.stopTimer(timer_);
        timer_ = 0;
        if (silent_) return;
        silent_ = true;
        if (changed_) changed_();
    });
}

} // namespace cv::client
