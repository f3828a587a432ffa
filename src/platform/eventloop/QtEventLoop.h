// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/eventloop/EventLoop.h"

#include <memory>

namespace cv::platform {

// The program's event loop: QTimer and QSocketNotifier on the GUI thread, posted
// calls as queued invocations. It adds nothing to Qt's own loop; make it after
// the QApplication and run the application as usual. Built into cv_platform_qt.
class QtEventLoop : public EventLoop {
public:
    QtEventLoop();
    ~QtEventLoop() override;

    TimerId startTimer(int intervalMs, Callback cb) override;
    // A real-time timerfd that the kernel also ends when the clock is set.
    TimerId startClockTimer(int64_t dueMs, Callback cb) override;
    void stopTimer(TimerId id) override;
    bool isTimerRunning(TimerId id) const override;
    int timerInterval(TimerId id) const override;

    WatchId watchSocket(int fd, ReadyCallback cb) override;
    void setReadInterest(WatchId id, bool on) override;
    void setWriteInterest(WatchId id, bool on) override;
    void unwatchSocket(WatchId id) override;

    void post(Callback cb) override;

    int64_t nowMs() const override;
    DateTime localNow() const override;
    int64_t clockMs() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace cv::platform
