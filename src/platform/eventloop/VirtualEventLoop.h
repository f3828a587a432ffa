// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/eventloop/EventLoop.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

namespace cv::platform {

// The event loop of the tests. Time stands still until advance() moves it, so a
// test of "requests at 0, 2, 4 and 6 s, the next at 26 s" runs in milliseconds
// and always the same way. Socket watches are real: the loop polls the real
// descriptors (with a zero timeout) between timers, so loopback traffic reaches
// the watched sockets while virtual time passes.
//
// Everything runs on the calling thread, inside advance(), runUntilIdle(),
// pumpIo() and pumpUntil(); nothing happens between those calls.
class VirtualEventLoop : public EventLoop {
public:
    // The zone of the virtual clock: UTC (local time is the clock's own, so a
    // test's civil times never meet a change of summer time), or the
    // system's (the TZ variable, which a test sets to a rule string).
    enum class Zone { Utc, System };
    // `start` is the local wall-clock time at virtual time 0 (in the hour that
    // repeats, its first pass).
    explicit VirtualEventLoop(DateTime start = DateTime::fromCivil(2024, 1, 15, 12, 0, 0), Zone zone = Zone::Utc);
    ~VirtualEventLoop() override;

    TimerId startTimer(int intervalMs, Callback cb) override;
    // Due when the virtual clock reaches `dueMs`; setLocalTime and
    // setClockMs make every clock timer due at once.
    TimerId startClockTimer(int64_t dueMs, Callback cb) override;
    void stopTimer(TimerId id) override;
    bool isTimerRunning(TimerId id) const override;
    int timerInterval(TimerId id) const override;

    WatchId watchSocket(int fd, ReadyCallback cb) override;
    void setReadInterest(WatchId id, bool on) override;
    void setWriteInterest(WatchId id, bool on) override;
    void unwatchSocket(WatchId id) override;

    void post(Callback cb) override;

    int64_t nowMs() const override { return now_; }
    DateTime localNow() const override;
    int64_t clockMs() const override { return clockStartMs_ + (now_ - startOffsetMs_); }
    DateTime localTimeAt(int64_t clockSeconds) const override;
    LocalMoments momentsOf(const DateTime& local) const override;

    // Moves virtual time forward by ms. Due timers fire in deadline order (equal
    // deadlines in start order), each with nowMs() at its deadline; before each
    // timer and once more at the end, posted calls and ready sockets are
    // dispatched until nothing is left. advance(0) only dispatches.
    void advance(int64_t ms);

    // Dispatches posted calls and ready sockets (zero poll timeout) until none
    // is left; time does not move. Returns the number of callbacks run.
    int runUntilIdle();

    // The one bounded real wait: real packets on loopback need real
    // microseconds to arrive. Waits up to maxRealMs of real time for a watched
    // socket to become ready, then dispatches until idle. Virtual time does not
    // move. Returns true if any callback ran.
    bool pumpIo(int maxRealMs = 1000);

    // Repeats pumpIo() until pred() holds or maxRealMs of real time have passed;
    // returns pred(). For "wait until the datagram has arrived".
    bool pumpUntil(const std::function<bool()>& pred, int maxRealMs = 3000);

    // Sets the local wall-clock time that corresponds to the current virtual
    // time (in the hour that repeats, its first pass), as a user sets the clock.
    void setLocalTime(DateTime now);
    // Sets the clock itself (milliseconds since 1970 UTC).
    void setClockMs(int64_t clockMs);

    // Moves virtual time forward by ms without firing timers, as the time a
    // piece of work takes passes while it runs; callable from any callback.
    void chargeTime(int64_t ms) { now_ += std::max<int64_t>(0, ms); }
    // Charges ms to every datagram or stream send of the socket layer (0: none),
    // so that a test sees what a send that takes time does to the timers.
    void setSendCost(int ms);

    size_t timerCount() const { return timers_.size(); }
    // Timer callbacks run so far: how often the loop woke for a timer.
    uint64_t timersFired() const { return timersFired_; }
    size_t watchCount() const { return watches_.size(); }
    // Virtual time of the next due timer, or -1 when no timer runs.
    int64_t nextDeadline() const;

private:
    struct Timer {
        int interval = 1;
        int64_t deadline = 0;
        Callback cb;
        bool wall = false; // one-shot, due when the clock reaches wallDueMs
        int64_t wallDueMs = 0;
    };
    struct Watch {
        int fd = -1;
        bool read = true;
        bool write = false;
        ReadyCallback cb;
    };

    int runPosted();
    int pollDescriptors(int timeoutMs);
    // Whether notifications may come that no watch stands for (the sockets
    // selected to the thread's window on Windows).
    static bool messagesExpected();
    // Polls the watches once with the given timeout; dispatches what is ready.
    int pollWatches(int timeoutMs);
    // The next timer due no later than `limit`, or 0.
    TimerId dueTimer(int64_t limit) const;

    int64_t now_ = 0;
    Zone zone_ = Zone::Utc;
    int64_t clockStartMs_ = 0; // the clock at virtual time startOffsetMs_
    int64_t startOffsetMs_ = 0;
    std::map<TimerId, Timer> timers_; // ids grow with start order
    std::map<WatchId, Watch> watches_;
    std::deque<Callback> posted_;
    TimerId nextTimer_ = 1;
    WatchId nextWatch_ = 1;
    bool sendCostSet_ = false;
    uint64_t timersFired_ = 0;
};

} // namespace cv::platform
