// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/eventloop/VirtualEventLoop.h"

#include "platform/sockets/SocketShim.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#ifdef _WIN32
#include "platform/eventloop/MessageWindowWin32.h"
#include <winsock2.h>
#define poll WSAPoll
#else
#include <poll.h>
#endif
#include <vector>

namespace cv::platform {

namespace {

// A loop that never becomes idle (a callback that posts itself for ever) would
// hang a test; after this many callbacks in one go the dispatch gives up.
constexpr int kMaxDispatchesPerRun = 1000000;

int64_t realMonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

VirtualEventLoop::VirtualEventLoop(DateTime start, Zone zone) : zone_(zone) {
    clockStartMs_ = momentsOf(start).earlier * 1000;
}

VirtualEventLoop::~VirtualEventLoop() {
    if (sendCostSet_) setSendObserver({});
}

EventLoop::TimerId VirtualEventLoop::startTimer(int intervalMs, Callback cb) {
    TimerId id = nextTimer_++;
    Timer t;
    t.interval = std::max(1, intervalMs);
    t.deadline = now_ + t.interval;
    t.cb = std::move(cb);
    timers_.emplace(id, std::move(t));
    return id;
}

EventLoop::TimerId VirtualEventLoop::startClockTimer(int64_t dueMs, Callback cb) {
    TimerId id = nextTimer_++;
    Timer t;
    t.wall = true;
    t.wallDueMs = dueMs;
    // clockMs() reaches `dueMs` at this virtual time.
    t.deadline = std::max(now_, now_ + (dueMs - clockMs()));
    t.cb = std::move(cb);
    timers_.emplace(id, std::move(t));
    return id;
}

void VirtualEventLoop::setSendCost(int ms) {
    sendCostSet_ = ms > 0;
    setSendObserver(ms > 0 ? SendObserver([this, ms](int, size_t, long) { chargeTime(ms); }) : SendObserver());
}

void VirtualEventLoop::stopTimer(TimerId id) {
    timers_.erase(id);
}

bool VirtualEventLoop::isTimerRunning(TimerId id) const {
    return timers_.count(id) != 0;
}

int VirtualEventLoop::timerInterval(TimerId id) const {
    auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.interval;
}

EventLoop::WatchId VirtualEventLoop::watchSocket(int fd, ReadyCallback cb) {
    WatchId id = nextWatch_++;
    Watch w;
    w.fd = fd;
    w.cb = std::move(cb);
    watches_.emplace(id, std::move(w));
    return id;
}

void VirtualEventLoop::setReadInterest(WatchId id, bool on) {
    auto it = watches_.find(id);
    if (it != watches_.end()) it->second.read = on;
}

void VirtualEventLoop::setWriteInterest(WatchId id, bool on) {
    auto it = watches_.find(id);
    if (it != watches_.end()) it->second.write = on;
}

void VirtualEventLoop::unwatchSocket(WatchId id) {
    watches_.erase(id);
}

void VirtualEventLoop::post(Callback cb) {
    posted_.push_back(std::move(cb));
}

DateTime VirtualEventLoop::localNow() const {
    const int64_t ms = clockMs();
    return localTimeAt(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

DateTime VirtualEventLoop::localTimeAt(int64_t clockSeconds) const {
    return zone_ == Zone::System ? systemLocalTime(clockSeconds) : utcLocalTime(clockSeconds);
}

LocalMoments VirtualEventLoop::momentsOf(const DateTime& local) const {
    return zone_ == Zone::System ? systemMoments(local) : utcMoments(local);
}

void VirtualEventLoop::setLocalTime(DateTime now) {
    setClockMs(momentsOf(now).earlier * 1000);
}

void VirtualEventLoop::setClockMs(int64_t ms) {
    clockStartMs_ = ms;
    startOffsetMs_ = now_;
    for (auto& [id, t] : timers_)
        if (t.wall) t.deadline = now_;
}

EventLoop::TimerId VirtualEventLoop::dueTimer(int64_t limit) const {
    TimerId best = 0;
    int64_t bestDeadline = 0;
    // The map is ordered by id, that is by start order, so the first of equal
    // deadlines wins.
    for (const auto& [id, t] : timers_) {
        if (t.deadline > limit) continue;
        if (best == 0 || t.deadline < bestDeadline) {
            best = id;
            bestDeadline = t.deadline;
        }
    }
    return best;
}

int VirtualEventLoop::runPosted() {
    // Calls posted by these calls run in the next round.
    std::deque<Callback> batch;
    batch.swap(posted_);
    int ran = 0;
    for (auto& cb : batch) {
        if (cb) cb();
        ++ran;
    }
    return ran;
}

#ifdef _WIN32
// Socket notifications and look-up answers arrive as messages to the thread's
// hidden window; watched descriptors are polled beside them, in slices.
int VirtualEventLoop::pollWatches(int timeoutMs) {
    const int64_t until = realMonotonicMs() + std::max(0, timeoutMs);
    for (;;) {
        int ran = win32::dispatchMessages() + pollDescriptors(0);
        if (ran > 0) return ran;
        const int64_t left = until - realMonotonicMs();
        if (left <= 0) return 0;
        win32::waitForMessage(static_cast<int>(std::min<int64_t>(left, watches_.empty() ? left : 5)));
    }
}

int VirtualEventLoop::pollDescriptors(int timeoutMs) {
#else
int VirtualEventLoop::pollWatches(int timeoutMs) {
    return pollDescriptors(timeoutMs);
}

int VirtualEventLoop::pollDescriptors(int timeoutMs) {
#endif
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    for (const auto& [id, w] : watches_) {
        short events = 0;
        if (w.read) events |= POLLIN;
        if (w.write) events |= POLLOUT;
        if (events == 0 || w.fd < 0) continue;
        pollfd p{};
        p.fd = w.fd; // a SOCKET on Windows
        p.events = events;
        fds.push_back(p);
        ids.push_back(id);
    }
    if (fds.empty()) return 0;
    int n;
    do {
        n = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    int ran = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
        short re = fds[i].revents;
        if (re == 0 || (re & POLLNVAL)) continue;
        // An earlier callback of this round may have changed or removed the watch.
        auto it = watches_.find(ids[i]);
        if (it == watches_.end() || static_cast<decltype(fds[i].fd)>(it->second.fd) != fds[i].fd) continue;
        bool readable = it->second.read && (re & (POLLIN | POLLHUP | POLLERR));
        bool writable = it->second.write && (re & (POLLOUT | POLLHUP | POLLERR));
        if (!readable && !writable) continue;
        ReadyCallback cb = it->second.cb; // the callback may remove its own watch
        if (cb) cb(readable, writable);
        ++ran;
    }
    return ran;
}

int VirtualEventLoop::runUntilIdle() {
    int total = 0;
    while (total < kMaxDispatchesPerRun) {
        int ran = runPosted();
        ran += pollWatches(0);
        if (ran == 0) break;
        total += ran;
    }
    return total;
}

void VirtualEventLoop::advance(int64_t ms) {
    const int64_t target = now_ + std::max<int64_t>(0, ms);
    runUntilIdle();
    for (;;) {
        TimerId id = dueTimer(target);
        if (id == 0) break;
        Timer& t = timers_.at(id);
        now_ = std::max(now_, t.deadline);
        Callback cb = t.cb; // the callback may stop its own timer
        if (t.wall)
            timers_.erase(id);
        else
            t.deadline += t.interval;
        ++timersFired_;
        if (cb) cb();
        runUntilIdle();
    }
    now_ = target;
    runUntilIdle();
}

bool VirtualEventLoop::messagesExpected() {
#ifdef _WIN32
    return win32::socketsSelected();
#else
    return false;
#endif
}

bool VirtualEventLoop::pumpIo(int maxRealMs) {
    if (runUntilIdle() > 0) return true;
    const int64_t until = realMonotonicMs() + std::max(0, maxRealMs);
    for (;;) {
        int64_t left = until - realMonotonicMs();
        if (left < 0) left = 0;
        int ran = pollWatches(static_cast<int>(left));
        if (ran > 0) {
            runUntilIdle();
            return true;
        }
        if (left == 0) return false;
        // No watch wants anything: there is nothing to wait for.
        if (!messagesExpected() && std::none_of(watches_.begin(), watches_.end(),
                         [](const auto& w) { return w.second.fd >= 0 && (w.second.read || w.second.write); }))
            return false;
    }
}

bool VirtualEventLoop::pumpUntil(const std::function<bool()>& pred, int maxRealMs) {
    const int64_t until = realMonotonicMs() + std::max(0, maxRealMs);
    runUntilIdle();
    while (!pred()) {
        int64_t left = until - realMonotonicMs();
        if (left <= 0) return pred();
        pumpIo(static_cast<int>(std::min<int64_t>(left, 50)));
    }
    return true;
}

} // namespace cv::platform
