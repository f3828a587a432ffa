// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/eventloop/VirtualEventLoop.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using cv::DateTime;
using cv::platform::VirtualEventLoop;

namespace {

// By convention here the loop watches fd[0], and the test writes to fd[1] to make it readable. The
// descriptors belong to the object, so a pair must be declared after the loop only if nothing
// turns the loop once the pair is gone.
struct SocketPair {
    int fd[2] = {-1, -1};
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow.
    SocketPair() { EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fd)); }
    ~SocketPair() {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    // A failed ASSERT leaves only send(), not the test that called it; that test is marked as
    // failed but runs on.
    void send(const char* text) { ASSERT_GT(::write(fd[1], text, strlen(text)), 0); }
};

} // namespace

TEST(VirtualEventLoop, TimersFireAtTheirDeadlinesWithEqualDeadlinesInStartOrder) {
    VirtualEventLoop loop;
    std::vector<std::string> log;
    auto at = [&](const char* name) {
        // The name is captured by copy, since the parameter of at() is gone by the time the timer
        // fires. The loop and the log are captured by reference.
        return [&, name] { log.push_back(name + std::string("@") + std::to_string(loop.nowMs())); };
    };
    loop.startTimer(2000, at("A"));
    loop.startTimer(1000, at("B"));
    loop.advance(500);
    loop.startTimer(1500, at("C")); // due at 2000 like A, started after it
    loop.advance(1999);
    // The clock stands at 500 when C starts, so C is due at 500 + 1500 = 2000, together with A and
    // the second firing of B. B was re-armed at 1000, after C had started, and still runs before
    // it: the place in the order comes from the start, not from the last firing.
    EXPECT_EQ((std::vector<std::string>{"B@1000", "A@2000", "B@2000", "C@2000"}), log);
    EXPECT_EQ(2499, loop.nowMs());
}

TEST(VirtualEventLoop, ATimerCanStopItselfAndStoppedIdsAreNeverReused) {
    VirtualEventLoop loop;
    int fired = 0;
    cv::platform::EventLoop::TimerId id = 0;
    id = loop.startTimer(100, [&] {
        if (++fired == 3) loop.stopTimer(id);
    });
    EXPECT_TRUE(loop.isTimerRunning(id));
    EXPECT_EQ(100, loop.timerInterval(id));
    // Time enough for a hundred firings, so a count of 3 shows that the stop inside the callback
    // took effect at once, even in the middle of an advance.
    loop.advance(10000);
    EXPECT_EQ(3, fired);
    EXPECT_FALSE(loop.isTimerRunning(id));
    EXPECT_EQ(0, loop.timerInterval(id));
    // A stale id kept by a caller can therefore not stop or query a timer started later.
    EXPECT_NE(id, loop.startTimer(100, [] {}));
}

TEST(VirtualEventLoop, AZeroIntervalCountsAsOneMillisecond) {
    VirtualEventLoop loop;
    int fired = 0;
    loop.startTimer(0, [&] { ++fired; });
    // Firings come at 1, 2, 3, 4 and 5 ms. With a true interval of zero the timer would be due
    // again at the same instant, and virtual time could not move on.
    loop.advance(5);
    EXPECT_EQ(5, fired);
}

TEST(VirtualEventLoop, PostedCallsRunAfterTheCurrentHandlerInOrder) {
    VirtualEventLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(3); });
        order.push_back(2);
    });
    loop.post([&] { order.push_back(4); });
    EXPECT_TRUE(order.empty());
    // Advancing by zero drains the queue, including calls posted while it is being drained, and
    // leaves the clock where it is.
    loop.advance(0);
    // The call that logs 3 is posted from inside the first one, so it joins the queue behind the
    // one that logs 4.
    EXPECT_EQ((std::vector<int>{1, 2, 4, 3}), order);
    EXPECT_EQ(0, loop.nowMs());
}

TEST(VirtualEventLoop, LocalTimeFollowsVirtualTime) {
    VirtualEventLoop loop(DateTime::fromCivil(2024, 3, 1, 23, 59, 59));
    // 23:59:59 plus 1.5 s is half a second past midnight; localNow() gives whole seconds, so the
    // fraction is cut off.
    loop.advance(1500);
    EXPECT_EQ(DateTime::fromCivil(2024, 3, 2, 0, 0, 0), loop.localNow());
    loop.setLocalTime(DateTime::fromCivil(2030, 1, 1));
    // Setting the time starts a fresh second. Had the earlier half second been kept, 500 + 999 ms
    // would already show 00:00:01.
    loop.advance(999);
    EXPECT_EQ(DateTime::fromCivil(2030, 1, 1), loop.localNow());
}

TEST(VirtualEventLoop, ReadyDescriptorsAreDispatchedOnlyWithTheirInterest) {
    VirtualEventLoop loop;
    SocketPair sp;
    int reads = 0, writes = 0;
    cv::platform::EventLoop::WatchId id = 0;
    id = loop.watchSocket(sp.fd[0], [&](bool r, bool w) {
        // The flags add as 0 or 1, so each counter holds the number of calls that reported that
        // kind of readiness.
        reads += r;
        writes += w;
        if (w) // always writable: a level-triggered watch must drop the interest
            loop.setWriteInterest(id, false);
        if (r) {
            char buf[16];
            (void)::read(sp.fd[0], buf, sizeof buf);
        }
    });
    loop.advance(0);
    EXPECT_EQ(0, reads); // nothing to read yet, and no write interest
    EXPECT_EQ(0, writes);
    sp.send("x");
    EXPECT_TRUE(loop.pumpIo(1000));
    EXPECT_EQ(1, reads);
    loop.setReadInterest(id, false);
    sp.send("y");
    // The "y" is not lost: it waits in the socket until the read interest is switched on again,
    // and makes up the second read below.
    EXPECT_FALSE(loop.pumpIo(20)); // silent watch: nothing is dispatched
    loop.setReadInterest(id, true);
    loop.setWriteInterest(id, true);
    loop.advance(0);
    EXPECT_EQ(2, reads);
    EXPECT_EQ(1, writes);
    loop.unwatchSocket(id);
    EXPECT_EQ(0u, loop.watchCount());
}

TEST(VirtualEventLoop, SocketsAreServedBetweenTimersWhileTimePasses) {
    VirtualEventLoop loop;
    SocketPair sp;
    std::vector<std::string> log;
    loop.watchSocket(sp.fd[0], [&](bool, bool) {
        char buf[16];
        ssize_t n = ::read(sp.fd[0], buf, sizeof buf);
        // A failed read returns -1, which as a string length would turn into a huge number, hence
        // the test for n > 0.
        log.push_back("read" + std::string(buf, n > 0 ? n : 0) + "@" + std::to_string(loop.nowMs()));
    });
    loop.startTimer(1000, [&] {
        // Only the first tick sends, so the log can show that the byte is read while the clock
        // still says 1000, before time moves on to the second tick.
        if (loop.nowMs() == 1000) sp.send("1");
        log.push_back("tick@" + std::to_string(loop.nowMs()));
    });
    loop.advance(2000);
    EXPECT_EQ((std::vector<std::string>{"tick@1000", "read1@1000", "tick@2000"}), log);
}

TEST(VirtualEventLoop, AWatchRemovedByAnEarlierCallbackIsNotCalled) {
    VirtualEventLoop loop;
    SocketPair a, b;
    int second = 0;
    cv::platform::EventLoop::WatchId idB = 0;
    // The callback captures idB by reference, because the second watch gets its id only after this
    // one has been set up.
    loop.watchSocket(a.fd[0], [&](bool, bool) {
        char c;
        (void)::read(a.fd[0], &c, 1);
        loop.unwatchSocket(idB);
    });
    idB = loop.watchSocket(b.fd[0], [&](bool, bool) { ++second; });
    a.send("a");
    b.send("b");
    // Both descriptors are ready before the loop looks, so they can turn up in the same round. The
    // loop has to check that a watch still exists before calling it, not just go by what was ready
    // at the start.
    loop.pumpIo(1000);
    EXPECT_EQ(0, second);
}

TEST(VirtualEventLoop, PumpUntilGivesUpAfterItsRealTimeBound) {
    VirtualEventLoop loop;
    SocketPair sp;
    loop.watchSocket(sp.fd[0], [](bool, bool) {});
    // The 30 ms are real time. Waiting for sockets does not move the virtual clock, as the next
    // check shows.
    EXPECT_FALSE(loop.pumpUntil([] { return false; }, 30));
    EXPECT_EQ(0, loop.nowMs());
}

TEST(VirtualEventLoop, AWallTimerFiresOnceAtItsLocalTimeOrWhenTheClockIsSet) {
    VirtualEventLoop loop(DateTime::fromCivil(2024, 1, 15, 12, 0, 0));
    std::vector<int64_t> fired;
    const auto id = loop.startWallTimer(DateTime::fromCivil(2024, 1, 15, 12, 0, 30), [&] {
        fired.push_back(loop.nowMs());
    });
    // One millisecond short of the 30 s between the loop's start and the deadline; the next
    // advance(1) lands exactly on it.
    loop.advance(29999);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(loop.isTimerRunning(id));
    loop.advance(1);
    EXPECT_EQ(fired, std::vector<int64_t>{30000});
    EXPECT_FALSE(loop.isTimerRunning(id));
    loop.advance(60000);
    EXPECT_EQ(fired.size(), 1u) << "a wall timer fires once";

    // Setting the clock, either way, wakes a waiting timer at once; a past
    // time is due at once; a stopped one never fires.
    loop.startWallTimer(loop.localNow().addSeconds(3600), [&] { fired.push_back(loop.nowMs()); });
    // The step back puts the deadline 3660 s away instead of 3600, and the timer fires all the
    // same. A callback therefore cannot take being called as proof that its time has come once the
    // clock may be set.
    loop.setLocalTime(loop.localNow().addSeconds(-60));
    loop.advance(0);
    EXPECT_EQ(fired.size(), 2u);
    loop.startWallTimer(loop.localNow().addSeconds(-5), [&] { fired.push_back(loop.nowMs()); });
    loop.advance(0);
    EXPECT_EQ(fired.size(), 3u);
    const auto stopped = loop.startWallTimer(loop.localNow().addSeconds(1), [&] { fired.push_back(0); });
    loop.stopTimer(stopped);
    loop.advance(5000);
    EXPECT_EQ(fired.size(), 3u);
}

// Central European rules: summer time from the last Sunday of March at 02:00
// to the last Sunday of October at 03:00 (29 March and 25 October in 2026).
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

int64_t utcSeconds(int y, int mo, int d, int h, int mi) {
    // Read as UTC, a civil time has no repeated or skipped hour, so the earlier moment is the only
    // one.
    return cv::platform::utcMoments(DateTime::fromCivil(y, mo, d, h, mi, 0)).earlier;
}

TEST(LocalZone, ACivilTimeHasOneMomentTwoInTheRepeatedHourAndTheOldOffsetsInTheSkippedOne) {
    // The zone has to be in force before any conversion, since the expected values hold only under
    // its rules.
    cv::test::ScopedZone zone(kCentralEurope);
    using cv::platform::systemMoments;
    // Local time is one hour ahead of UTC in winter (12:00 is 11:00 UTC) and two in summer (12:00
    // is 10:00 UTC). The two moments are equal except in the repeated hour, where they lie an hour
    // apart.
    const struct {
        DateTime local;
        int64_t earlier, later;
    } cases[] = {
        {DateTime::fromCivil(2026, 1, 15, 12, 0, 0), utcSeconds(2026, 1, 15, 11, 0), utcSeconds(2026, 1, 15, 11, 0)},
        {DateTime::fromCivil(2026, 7, 1, 12, 0, 0), utcSeconds(2026, 7, 1, 10, 0), utcSeconds(2026, 7, 1, 10, 0)},
        // 02:30 comes twice on 25 October: in summer time, then in winter time.
        {DateTime::fromCivil(2026, 10, 25, 2, 30, 0), utcSeconds(2026, 10, 25, 0, 30),
         utcSeconds(2026, 10, 25, 1, 30)},
        // 02:30 never comes on 29 March: it is read by the winter offset.
        {DateTime::fromCivil(2026, 3, 29, 2, 30, 0), utcSeconds(2026, 3, 29, 1, 30), utcSeconds(2026, 3, 29, 1, 30)},
    };
    for (const auto& c : cases) {
        const auto m = systemMoments(c.local);
        EXPECT_EQ(m.earlier, c.earlier) << c.local.day() << "." << c.local.month();
        EXPECT_EQ(m.later, c.later) << c.local.day() << "." << c.local.month();
    }
    // The way back is unambiguous: 00:30 and 01:30 UTC both read as 02:30 on that day, and this is
    // the second of them.
    EXPECT_EQ(cv::platform::systemLocalTime(utcSeconds(2026, 10, 25, 1, 30)), DateTime::fromCivil(2026, 10, 25, 2, 30, 0));
    // 01:00 UTC is the moment of the spring change, when local time goes from 01:59:59 straight to
    // 03:00.
    EXPECT_EQ(cv::platform::systemLocalTime(utcSeconds(2026, 3, 29, 1, 0)), DateTime::fromCivil(2026, 3, 29, 3, 0, 0));
}

TEST(VirtualEventLoop, UnderTheSystemZoneTheAutumnHourRepeatsAndAWallTimerWaitsForItsTimeOnEitherPass) {
    cv::test::ScopedZone zone(kCentralEurope);
    // 02:10 in summer time, 50 minutes before the clocks go back.
    VirtualEventLoop loop(DateTime::fromCivil(2026, 10, 25, 2, 10, 0), VirtualEventLoop::Zone::System);
    std::vector<int64_t> fired;
    loop.startWallTimer(DateTime::fromCivil(2026, 10, 25, 2, 30, 0), [&] { fired.push_back(loop.nowMs()); });
    loop.advance(50 * 60 * 1000);
    EXPECT_EQ(fired, std::vector<int64_t>{20 * 60 * 1000}) << "the first pass of 02:30";
    EXPECT_EQ(loop.localNow(), DateTime::fromCivil(2026, 10, 25, 2, 0, 0)) << "03:00 summer time is 02:00 again";
    // Ten minutes into the second pass, 02:30 is twenty minutes away, not past.
    loop.advance(10 * 60 * 1000);
    const int64_t at = loop.nowMs();
    // The count of wakes is kept because a loop that woke early and went back to sleep would leave
    // fired unchanged; only this number would show it.
    const uint64_t wakes = loop.timersFired();
    // It is 02:10 for the second time. The first 02:30 passed 40 minutes ago, so a loop that took
    // the earlier moment would see the deadline as past and fire at once.
    loop.startWallTimer(DateTime::fromCivil(2026, 10, 25, 2, 30, 0), [&] { fired.push_back(loop.nowMs()); });
    loop.advance(19 * 60 * 1000);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(loop.timersFired(), wakes) << "no wake before its time";
    loop.advance(60 * 1000);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1] - at, 20 * 60 * 1000);
}

TEST(VirtualEventLoop, AClockTimerMeetsItsMomentAndTheClockSetEitherWayWakesIt) {
    VirtualEventLoop loop;
    std::vector<int64_t> fired;
    // The deadline is a moment on the settable clock, while the log records nowMs(), the time
    // passed in the loop; hence clockMs() here and plain 1500 below.
    loop.startClockTimer(loop.clockMs() + 1500, [&] { fired.push_back(loop.nowMs()); });
    loop.advance(1499);
    EXPECT_TRUE(fired.empty());
    loop.advance(1);
    EXPECT_EQ(fired, std::vector<int64_t>{1500});
    loop.startClockTimer(loop.clockMs() + 3'600'000, [&] { fired.push_back(loop.nowMs()); });
    // One minute forward leaves the timer 59 minutes short of its moment, so it is the setting of
    // the clock that wakes it, not the deadline.
    loop.setClockMs(loop.clockMs() + 60'000);
    loop.advance(0);
    EXPECT_EQ(fired.size(), 2u) << "a clock set forward wakes a waiting timer";
}

