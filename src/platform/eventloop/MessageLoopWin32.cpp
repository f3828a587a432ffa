// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/eventloop/MessageLoopWin32.h"

#include "platform/eventloop/MessageWindowWin32.h"

#include <winsock2.h>

#include <algorithm>

namespace cv::platform {

// Runs timers, socket watches and posted calls on one thread's message queue. processEvents
// dispatches messages, runs posted calls, fires due timers, then sleeps until the nearest deadline
// or a message and dispatches once more. Socket notifications come in through handlers registered
// with the thread's window, while timers and posted calls stay in this object's containers. Those
// containers have no lock and the window belongs to the calling thread, so the object must be
// made, used and destroyed on one thread.
MessageLoop::MessageLoop() : start_(GetTickCount64()) {
    // A posted call wakes the loop with a message of its own; the calls
    // themselves wait in posted_, in order.
    wakeMessage_ = win32::addMessageHandler([](WPARAM, LPARAM) {});
}

MessageLoop::~MessageLoop() {
    // Each watch's handler captured this, so it must leave the thread's table before the object
    // goes.
    for (auto& [id, w] : watches_) {
        WSAAsyncSelect(static_cast<SOCKET>(static_cast<unsigned>(w.fd)), win32::messageWindow(), 0, 0);
        win32::removeMessageHandler(w.message);
    }
    win32::removeMessageHandler(wakeMessage_);
}

EventLoop::TimerId MessageLoop::startTimer(int intervalMs, Callback cb) {
    const TimerId id = nextTimer_++;
    // At least 1 ms, because the catch-up loop in processEvents adds the interval until the
    // deadline passes now; adding 0 would never end.
    const int interval = std::max(1, intervalMs);
    timers_[id] = Timer{interval, nowMs() + interval, std::move(cb)};
    return id;
}

void MessageLoop::stopTimer(TimerId id) {
    timers_.erase(id);
}

bool MessageLoop::isTimerRunning(TimerId id) const {
    return timers_.count(id) != 0;
}

int MessageLoop::timerInterval(TimerId id) const {
    const auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.interval;
}

void MessageLoop::select(Watch& w) {
    long mask = 0;
    if (w.read) mask |= FD_READ | FD_ACCEPT | FD_CLOSE;
    if (w.write) mask |= FD_WRITE | FD_CONNECT;
    // Each call replaces the socket's earlier selection, so the mask must name both directions; a
    // mask of 0 cancels it. Selecting again also reports conditions that already hold, so an
    // interest switched on late still hears of waiting data.
    WSAAsyncSelect(static_cast<SOCKET>(static_cast<unsigned>(w.fd)), win32::messageWindow(), mask ? w.message : 0,
                   mask);
}

EventLoop::WatchId MessageLoop::watchSocket(int fd, ReadyCallback cb) {
    const WatchId id = nextWatch_++;
    Watch w;
    w.fd = fd;
    w.cb = std::move(cb);
    w.message = win32::addMessageHandler([this, id](WPARAM, LPARAM lp) {
        const auto it = watches_.find(id);
        if (it == watches_.end()) return;
        const long event = WSAGETSELECTEVENT(lp);
        // A message queued before an interest was switched off can still arrive, so the event is
        // checked against the present flags.
        const bool readable = it->second.read && (event & (FD_READ | FD_ACCEPT | FD_CLOSE));
        const bool writable = it->second.write && (event & (FD_WRITE | FD_CONNECT));
        if (!readable && !writable) return;
        ReadyCallback cb = it->second.cb; // the callback may remove its own watch
        if (cb) cb(readable, writable);
    });
    watches_[id] = std::move(w);
    select(watches_[id]);
    return id;
}

void MessageLoop::setReadInterest(WatchId id, bool on) {
    const auto it = watches_.find(id);
    // An unchanged interest must not select again, which could repeat notifications already given.
    if (it == watches_.end() || it->second.read == on) return;
    it->second.read = on;
    select(it->second);
}

void MessageLoop::setWriteInterest(WatchId id, bool on) {
    const auto it = watches_.find(id);
    if (it == watches_.end() || it->second.write == on) return;
    it->second.write = on;
    select(it->second);
}

void MessageLoop::unwatchSocket(WatchId id) {
    const auto it = watches_.find(id);
    if (it == watches_.end()) return;
    // Call this before closing the socket: the cancel goes by its number, which the system may
    // give to a new socket.
    WSAAsyncSelect(static_cast<SOCKET>(static_cast<unsigned>(it->second.fd)), win32::messageWindow(), 0, 0);
    win32::removeMessageHandler(it->second.message);
    watches_.erase(it);
}

void MessageLoop::post(Callback cb) {
    posted_.push_back(std::move(cb));
    PostMessageW(win32::messageWindow(), wakeMessage_, 0, 0);
}

int64_t MessageLoop::nowMs() const {
    return static_cast<int64_t>(GetTickCount64() - start_);
}

DateTime MessageLoop::localNow() const {
    return localTimeAt(clockMs() / 1000);
}

int64_t MessageLoop::clockMs() const {
    // FILETIME counts 100-ns ticks from 1601, 11644473600 s before 1970.
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
    // For example, 116444736000010000 ticks make 11644473600001 ms since 1601, which is 1 ms after
    // the start of 1970.
    return static_cast<int64_t>(ticks / 10000) - 11644473600000LL;
}

EventLoop::TimerId MessageLoop::dueTimer(int64_t now) const {
    // 0 means that no timer is due; it is never a real id, since nextTimer_ starts at 1.
    TimerId best = 0;
    int64_t bestDeadline = 0;
    for (const auto& [id, t] : timers_) {
        if (t.deadline > now) continue;
        // Equal deadlines: the earlier id (started first) wins.
        if (best == 0 || t.deadline < bestDeadline) {
            best = id;
            bestDeadline = t.deadline;
        }
    }
    return best;
}

int MessageLoop::runPosted() {
    int ran = 0;
    // Calls posted by these calls wait for the next round.
    for (size_t n = posted_.size(); n > 0 && !posted_.empty(); --n) {
        // Taken out of the queue before it runs, as the call may post more or step the loop itself
        // and empty the queue.
        Callback cb = std::move(posted_.front());
        posted_.pop_front();
        if (cb) cb();
        ++ran;
    }
    return ran;
}

int64_t MessageLoop::waitMs(int maxWaitMs) const {
    if (!posted_.empty()) return 0;
    // A negative maxWaitMs sets no limit of its own. With a limit of 500, now at 1000 and a
    // deadline at 1200 the wait is 200; an overdue timer makes it 0.
    int64_t wait = maxWaitMs < 0 ? INT32_MAX : maxWaitMs;
    const int64_t now = nowMs();
    for (const auto& [id, t] : timers_)
        wait = std::min(wait, std::max<int64_t>(0, t.deadline - now));
    return wait;
}

void MessageLoop::processEvents(int maxWaitMs) {
    win32::dispatchMessages();
    runPosted();
    // Read once, so timers that come due while callbacks run wait for the next call and this loop
    // ends.
    const int64_t now = nowMs();
    // Each timer due now fires once; one that fell behind keeps its phase.
    while (TimerId id = dueTimer(now)) {
        // The deadline moves on before the callback runs: with interval 100, deadline 1000 and now
        // 1250 it becomes 1300, and two firings are dropped.
        Timer& t = timers_.at(id);
        while (t.deadline <= now) t.deadline += t.interval;
        // The callback may stop its own timer, which destroys t; the copy survives that, and t is
        // not used afterwards.
        Callback cb = t.cb;
        if (cb) cb();
        runPosted();
        if (quitting_) return;
    }
    const int64_t wait = waitMs(maxWaitMs);
    if (wait > 0) win32::waitForMessage(static_cast<int>(std::min<int64_t>(wait, INT32_MAX)));
    win32::dispatchMessages();
    runPosted();
}

int MessageLoop::run() {
    quitting_ = false;
    while (!quitting_) processEvents(-1);
    return exitCode_;
}

void MessageLoop::quit(int code) {
    exitCode_ = code;
    quitting_ = true;
    // A quit from a posted call or a message handler can come just before processEvents sleeps;
    // this message ends that wait, so run sees the flag.
    PostMessageW(win32::messageWindow(), wakeMessage_, 0, 0);
}

} // namespace cv::platform
