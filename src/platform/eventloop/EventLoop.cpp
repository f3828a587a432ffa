// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/eventloop/EventLoop.h"

#include <memory>

namespace cv::platform {

// Supplies what loop backends share: destroy hooks, and clock timers built on the virtual
// startTimer and clockMs.
EventLoop::EventLoop() = default;

EventLoop::~EventLoop() {
    // A hook may remove other hooks (or itself); take the map first.
    auto hooks = std::move(destroyHooks_);
    destroyHooks_.clear();
    for (auto& [id, hook] : hooks)
        if (hook) hook();
}

EventLoop::TimerId EventLoop::startClockTimer(int64_t dueMs, Callback cb) {
    // The callback needs its own id, known only after startTimer returns, so both share this
    // holder.
    auto id = std::make_shared<TimerId>(0);
    *id = startTimer(1000, [this, id, dueMs, cb = std::move(cb)] {
        if (clockMs() < dueMs) return;
        stopTimer(*id);
        cb();
    });
    return *id;
}

EventLoop::TimerId EventLoop::startWallTimer(DateTime due, Callback cb) {
    const LocalMoments m = momentsOf(due);
    // Moments are in seconds, the clock in milliseconds: with moments 1000 and 4600 and the clock
    // at 2000000, 4600 is chosen.
    const int64_t at = m.earlier * 1000 >= clockMs() ? m.earlier : m.later;
    return startClockTimer(at * 1000, std::move(cb));
}

EventLoop::HookId EventLoop::addDestroyHook(Callback hook) {
    HookId id = nextHook_++;
    destroyHooks_.emplace(id, std::move(hook));
    return id;
}

void EventLoop::removeDestroyHook(HookId id) {
    destroyHooks_.erase(id);
}

} // namespace cv::platform
