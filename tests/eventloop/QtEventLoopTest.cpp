// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/eventloop/QtEventLoop.h"
#include "net/CSocketCore.h"
#include "net/Socket.h"
#include "net/modSocketCore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

using cv::platform::QtEventLoop;

namespace {

// Runs Qt's loop until pred holds, at most maxMs of real time.
bool processUntil(const std::function<bool()>& pred, int maxMs = 3000) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before each round, so one that already holds returns without
    // handling any event. A round is not cut short when the condition becomes true, so whatever
    // else is due in it runs too.
    while (!pred() && t.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Asking once more, rather than reporting a timeout, counts a condition that came true in the
    // very last round.
    return pred();
}

} // namespace

TEST(QtEventLoop, PostedCallsRunOnQtsLoopInOrder) {
    QtEventLoop loop;
    std::vector<int> order;
    loop.post([&] { order.push_back(1); });
    loop.post([&] { order.push_back(2); });
    // Nothing has turned the loop yet, so an entry here would mean that post() called its argument
    // directly instead of queueing it.
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(processUntil([&] { return order.size() == 2; }));
    EXPECT_EQ((std::vector<int>{1, 2}), order);
}

TEST(QtEventLoop, ATimerRepeatsUntilItStopsItself) {
    QtEventLoop loop;
    int fired = 0;
    // Declared before the timer because the callback captures it by reference. It is read only
    // when the callback runs, after startTimer has returned and the real id is stored.
    cv::platform::EventLoop::TimerId id = 0;
    id = loop.startTimer(1, [&] {
        if (++fired == 3) loop.stopTimer(id);
    });
    EXPECT_EQ(1, loop.timerInterval(id));
    // The wait ends on the stop itself, not on the count, so the check of fired below also proves
    // that the third call was the one that stopped it.
    EXPECT_TRUE(processUntil([&] { return !loop.isTimerRunning(id); }));
    EXPECT_EQ(3, fired);
}

TEST(QtEventLoop, SocketReadinessReachesTheWatchWithItsInterest) {
    QtEventLoop loop;
    int fd[2];
    // Non-blocking ends keep a read on an empty socket from hanging the test.
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fd));
    int reads = 0, writes = 0;
    cv::platform::EventLoop::WatchId id = 0;
    // A new watch already listens for reading: the first byte arrives without any setReadInterest
    // call. Interest in writing has to be asked for, as is done further down.
    id = loop.watchSocket(fd[0], [&](bool r, bool w) {
        if (r) {
            // The byte has to be taken out, or the descriptor stays readable and the callback is
            // called again, taking reads past 1.
            char c;
            (void)::read(fd[0], &c, 1);
            ++reads;
        }
        if (w) {
            ++writes;
            // An idle socket stays writable, so the interest is dropped on the first call;
            // otherwise writes would go on rising with every round.
            loop.setWriteInterest(id, false);
        }
    });
    ASSERT_EQ(1, ::write(fd[1], "x", 1));
    EXPECT_TRUE(processUntil([&] { return reads == 1; }));
    loop.setWriteInterest(id, true);
    EXPECT_TRUE(processUntil([&] { return writes == 1; }));
    // The watch goes before the descriptors are closed, so the loop never watches a number that
    // the system may already have given to another file.
    loop.unwatchSocket(id);
    ::close(fd[0]);
    ::close(fd[1]);
}

// The program's loop carries the socket notifications as the virtual one does.
TEST(QtEventLoop, SocketNotificationsReachASocketControl) {
    QtEventLoop loop;
    // The loop is set for the whole socket module, so it must be in place before the first socket
    // is used. The inner block destroys the sockets before the pointer is cleared and before the
    // loop itself goes.
    cv::net::modSocketCore::setEventLoop(&loop);
    {
        cv::net::Socket listener, client, receiver;
        std::unique_ptr<cv::net::CSocketCore> claimed;
        std::string datagram;
        bool connected = false;

        receiver.setProtocol(cv::net::SockProtocol::Udp);
        // No port is named here; the sender asks for the one in use through LocalPort(), so the
        // test depends on no fixed number.
        receiver.Bind();
        receiver.events.DataArrival = [&](int32_t) {
            cv::Variant v{std::string()};
            receiver.GetData(v);
            datagram = v.get<std::string>();
        };
        cv::net::Socket sender;
        sender.setProtocol(cv::net::SockProtocol::Udp);
        sender.setRemoteHost("127.0.0.1");
        sender.setRemotePort(receiver.LocalPort());
        sender.SendData(std::string("over Qt"));
        EXPECT_TRUE(processUntil([&] { return !datagram.empty(); }));
        EXPECT_EQ("over Qt", datagram);

        listener.Listen();
        // Setting the handler after Listen() is early enough, because the request comes through
        // the loop, which is not turned until the processUntil below.
        listener.events.ConnectionRequest = [&](int32_t id) {
            // The request is taken over by a separate socket object. It is kept outside the
            // handler so that the accepted end is still alive when the client's state is checked.
            claimed = std::make_unique<cv::net::CSocketCore>();
            claimed->Accept(id);
        };
        client.events.Connect = [&] { connected = true; };
        client.Connect(std::string("localhost"), cv::Variant(listener.LocalPort()));
        // Each end reports on its own and the order is not fixed, so the wait is for both.
        EXPECT_TRUE(processUntil([&] { return connected && claimed != nullptr; }));
        EXPECT_EQ(cv::net::SockState::Connected, client.State());
    }
    cv::net::modSocketCore::setEventLoop(nullptr);
}

TEST(QtEventLoop, AWallTimerFiresAtItsLocalTimeAndAStoppedOneNever) {
    QtEventLoop loop;
    bool due = false, stopped = false;
    const auto id = loop.startWallTimer(loop.localNow().addSeconds(1), [&] { due = true; });
    const auto other = loop.startWallTimer(loop.localNow().addSeconds(1), [&] { stopped = true; });
    loop.stopTimer(other);
    EXPECT_TRUE(loop.isTimerRunning(id));
    EXPECT_TRUE(processUntil([&] { return due; }, 3000));
    EXPECT_FALSE(loop.isTimerRunning(id));
    // The condition never holds, so this simply turns the loop for 100 ms and the right-hand side
    // decides. It gives the stopped timer, due at about the same time as the first, a chance to
    // show itself.
    EXPECT_TRUE(processUntil([] { return false; }, 100) || !stopped);
    EXPECT_FALSE(stopped);
}

namespace {
int openDescriptors() {
    int n = 0;
    // F_GETFD changes nothing and fails on a number that is not open, so this counts open
    // descriptors, but only those below 4096.
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1) ++n;
    return n;
}
} // namespace

// A reading re-arms its timers every time: stopped timers wait to be started
// again, so a thousand rounds open no descriptor; and a wall timer that was
// due, but stopped before the loop saw it, never runs, neither its callback
// nor that of the timer started next on the same descriptor.
TEST(QtEventLoop, TimersStartedAgainAndAgainTakeNoNewDescriptorAndAStoppedDueOneNeverRuns) {
    QtEventLoop loop;
    int ran = 0;
    const int before = openDescriptors();
    for (int i = 0; i < 1000; ++i) {
        // Both deadlines, an hour and a minute away, lie far beyond the length of the test, so ran
        // can only rise through a timer that was run wrongly.
        const auto wall = loop.startWallTimer(loop.localNow().addSeconds(3600), [&] { ++ran; });
        const auto tick = loop.startTimer(60000, [&] { ++ran; });
        loop.stopTimer(wall);
        loop.stopTimer(tick);
    }
    // The count was taken before any timer was started, so one descriptor may be opened by the
    // first wall timer and kept. One per round would give about a thousand.
    EXPECT_LE(openDescriptors(), before + 1);

    bool later = false;
    const auto due = loop.startWallTimer(loop.localNow().addSeconds(-5), [&] { ++ran; });
    // A deadline in the past expires as it is set: the descriptor is readable.
    loop.stopTimer(due);
    const auto next = loop.startWallTimer(loop.localNow().addSeconds(3600), [&] { later = true; });
    // Turning the loop for 200 ms lets readiness left over from the stopped timer come through. It
    // must reach neither the old callback nor the new one, which is due in an hour.
    processUntil([] { return false; }, 200);
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(later);
    EXPECT_TRUE(loop.isTimerRunning(next));

    // A timer started again from inside its own callback keeps running.
    int fired = 0;
    // A named std::function lets the callback hand itself to startTimer; it is captured by
    // reference, so it must outlive the timers that use it.
    std::function<void()> again;
    auto id = loop.startTimer(5, [&] { ++fired; });
    again = [&] {
        loop.stopTimer(id);
        // Calls one and two start a new timer and store its id; the third does not, so id is left
        // naming a stopped timer, which the last check relies on.
        if (++fired < 3) id = loop.startTimer(5, again);
    };
    // The first timer is stopped before the loop turns, so its callback adds nothing to fired, and
    // the next start can take up a timer that was just stopped.
    loop.stopTimer(id);
    id = loop.startTimer(5, again);
    EXPECT_TRUE(processUntil([&] { return fired >= 3; }, 3000));
    EXPECT_FALSE(loop.isTimerRunning(id));
}
