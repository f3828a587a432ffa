// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows only: the program's loop on the thread's message queue.

#include "platform/eventloop/EventLoop.h"

#include <windows.h>

#include <deque>
#include <map>

namespace cv::platform {

// The event loop of a Windows program: a message loop on the thread's hidden
// window (MessageWindowWin32.h). It sleeps in MsgWaitForMultipleObjectsEx
// until the next timer's deadline or the next message, whichever comes first:
// socket notifications (WSAAsyncSelect), look-up answers and posted calls all
// arrive as messages. Timers are deadlines on GetTickCount64, kept here and
// never system timers, so that equal deadlines fire in start order.
//
// watchSocket selects the socket with WSAAsyncSelect for readiness on a
// message of its own; a socket is watched here or selected through the
// socket shim, never both (the system keeps one selection a socket). As with
// WSAAsyncSelect, readability is told again only after the next receive.
class MessageLoop : public EventLoop {
public:
    MessageLoop();
    ~MessageLoop() override;

    TimerId startTimer(int intervalMs, Callback cb) override;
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

    // Runs until quit(); returns its code.
    int run();
    void quit(int code = 0);
    // Handles what is due and waits at most maxWaitMs for more: for a caller
    // that runs the loop a step at a time.
    void processEvents(int maxWaitMs);

private:
    struct Timer {
        int interval = 1;
        int64_t deadline = 0;
        Callback cb;
    };
    struct Watch {
        int fd = -1;
        bool read = true;
        bool write = false;
        UINT message = 0;
        ReadyCallback cb;
    };
    void select(Watch& w);
    TimerId dueTimer(int64_t now) const;
    int runPosted();
    int64_t waitMs(int maxWaitMs) const;

    ULONGLONG start_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimer_ = 1;
    std::map<WatchId, Watch> watches_;
    WatchId nextWatch_ = 1;
    std::deque<Callback> posted_;
    UINT wakeMessage_ = 0;
    bool quitting_ = false;
    int exitCode_ = 0;
};

} // namespace cv::platform
