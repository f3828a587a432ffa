// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"
#include "platform/eventloop/LocalZone.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace cv::platform {

// The one loop of the program. Everything runs on the thread that owns it:
// timers, socket readiness and posted calls are delivered there, one at a time,
// each handler running to completion. Nothing else in the project reads the
// clock or sleeps.
//
// Two backends: QtEventLoop (the program: QTimer and QSocketNotifier on the GUI
// thread) and VirtualEventLoop (tests: time moves only through advance()).
class EventLoop {
public:
    using TimerId = uint64_t;
    using WatchId = uint64_t;
    using Callback = std::function<void()>;
    // Readiness callback: readable / writable flags for the watched descriptor.
    using ReadyCallback = std::function<void(bool readable, bool writable)>;

    EventLoop();
    // Runs the destroy hooks (see addDestroyHook) before the loop goes away.
    virtual ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Timers. A timer fires every interval until stopped. Equal deadlines fire in
    // the order the timers were started. Stopping from inside its own callback is
    // allowed. An id is never reused. An interval below 1 ms counts as 1 ms, so a
    // timer can never starve the loop.
    virtual TimerId startTimer(int intervalMs, Callback cb) = 0;
    virtual void stopTimer(TimerId id) = 0;
    virtual bool isTimerRunning(TimerId id) const = 0;
    virtual int timerInterval(TimerId id) const = 0; // 0 for an unknown id

    // A one-shot timer on the system clock: cb runs once, when clockMs()
    // reaches `dueMs` (at once when it already has), or as soon as the clock
    // is set, whichever comes first; a callback that still has to wait starts
    // a new one. stopTimer and isTimerRunning take its id like any timer's.
    // The loop does not wake in between. This base form, for loops without a
    // clock timer of their own, looks at the clock once a second.
    virtual TimerId startClockTimer(int64_t dueMs, Callback cb);
    // The same at the first moment at which localNow() reads `due` that is not
    // already past (in the hour that repeats when summer time ends, the second
    // pass when the first is over).
    TimerId startWallTimer(DateTime due, Callback cb);

    // Readiness watches on a descriptor. Read and write interest are switched
    // separately; a watch with neither interest stays registered but silent.
    // A new watch starts with read interest on and write interest off. Unknown
    // ids are ignored by every call, and a watch may be changed or removed from
    // inside any callback, its own included.
    virtual WatchId watchSocket(int fd, ReadyCallback cb) = 0;
    virtual void setReadInterest(WatchId id, bool on) = 0;
    virtual void setWriteInterest(WatchId id, bool on) = 0;
    virtual void unwatchSocket(WatchId id) = 0;

    // Runs cb on the loop, after the current handler has returned.
    virtual void post(Callback cb) = 0;

    // Monotonic milliseconds since the loop was made.
    virtual int64_t nowMs() const = 0;
    // The local wall-clock time (virtual in tests).
    virtual DateTime localNow() const = 0;
    // The system clock: milliseconds since 1 January 1970 UTC (virtual in
    // tests). It may be set, forward or back; nowMs() never is.
    virtual int64_t clockMs() const = 0;
    // The local civil time at a moment of the clock (seconds since 1970), and
    // the moments at which the local clock reads a civil time, by the zone of
    // the loop's clock: the system's own here.
    virtual DateTime localTimeAt(int64_t clockSeconds) const { return systemLocalTime(clockSeconds); }
    virtual LocalMoments momentsOf(const DateTime& local) const { return systemMoments(local); }

    // Components that keep ids of this loop (socket watches, timers) register a
    // hook here so that they forget those ids when the loop is destroyed before
    // them. Hooks run in the base destructor: they must not call into the loop.
    using HookId = uint64_t;
    HookId addDestroyHook(Callback hook);
    void removeDestroyHook(HookId id);

private:
    std::map<HookId, Callback> destroyHooks_;
    HookId nextHook_ = 1;
};

} // namespace cv::platform
