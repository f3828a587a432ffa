// SPDX-License-Identifier: GPL-3.0-or-later
// The program's loop on the message queue: timers in deadline order, posted
// calls after the current handler, socket readiness from WSAAsyncSelect, and
// quit. These run in real time, so they wait for the events themselves and
// assert order, never durations.
#include "platform/eventloop/MessageLoopWin32.h"
#include "platform/sockets/SocketShim.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace cv::platform {
namespace {

TEST(Win32MessageLoop, TimersFireInDeadlineOrderAndPostedCallsAfterTheHandler) {
    MessageLoop loop;
    std::vector<std::string> order;
    EventLoop::TimerId slow = 0;
    EventLoop::TimerId fast = 0;
    slow = loop.startTimer(30, [&] {
        order.push_back("slow");
        loop.stopTimer(slow);
        loop.post([&] {
            order.push_back("posted");
            loop.quit(7);
        });
        order.push_back("slow done");
    });
    fast = loop.startTimer(5, [&] {
        order.push_back("fast");
        loop.stopTimer(fast);
    });
    EXPECT_EQ(loop.timerInterval(slow), 30);
    EXPECT_EQ(loop.run(), 7);
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow", "slow done", "posted"}));
    EXPECT_FALSE(loop.isTimerRunning(slow));
}

TEST(Win32MessageLoop, WatchedSocketTellsWhenADatagramWaits) {
    MessageLoop loop;
    const int rx = socketOpen(kSockDgram, kIpProtoUdp);
    const int tx = socketOpen(kSockDgram, kIpProtoUdp);
    ASSERT_EQ(socketBind(rx, SockAddr{inetAddr("127.0.0.1"), 0}), 0);
    SockAddr at;
    ASSERT_EQ(socketGetName(rx, &at), 0);
    std::string got;
    loop.watchSocket(rx, [&](bool readable, bool) {
        if (!readable) return;
        char buf[16];
        SockAddr from;
        const long n = socketRecvFrom(rx, buf, sizeof buf, 0, &from);
        if (n > 0) got.assign(buf, static_cast<size_t>(n));
        loop.quit();
    });
    loop.post([&] { socketSendTo(tx, "12.5", 4, at); });
    // A guard against a lost notification: the test fails instead of hanging.
    loop.startTimer(20000, [&] { loop.quit(1); });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(got, "12.5");
    socketClose(rx);
    socketClose(tx);
}

TEST(Win32MessageLoop, TheClockIsTheSystemsAndTheLocalTimeFollowsIt) {
    MessageLoop loop;
    const int64_t before = static_cast<int64_t>(std::time(nullptr)) * 1000;
    const int64_t clock = loop.clockMs();
    EXPECT_GE(clock, before - 1000);
    EXPECT_LE(clock, before + 60000);
    // Two readings of the clock: a second may pass between them.
    const int64_t local = loop.localNow().serialSeconds();
    EXPECT_NEAR(static_cast<double>(local), static_cast<double>(loop.localTimeAt(clock / 1000).serialSeconds()), 2.0);
}

} // namespace
} // namespace cv::platform
