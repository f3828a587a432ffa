// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClientFixture.h"

#include "base/AppError.h"
#include "protocol/TemperProtocol.h"
#include "platform/sockets/SocketShim.h"
#include "settings/mReg.h"

namespace cv::client {
namespace {

const std::string kReading = "24.10.2012 18:33 5";

class PollCycle : public ClientTest {
protected:
    // A started client polling every 20 s, as the program configures it.
    ctlTemper& startedClient(const std::vector<std::string>& endpoints) {
        auto& c = makeClient();
        useEndpoints(endpoints);
        c.setOprosTime(20);
        c.BeginStart();
        return c;
    }
};

TEST_F(PollCycle, ASilentServerIsAskedAtEachEndpointTwoSecondsApartThenAfterTheRegularPeriod) {
    auto& c = startedClient({"127.0.1.1", "127.0.1.2", "127.0.1.3", "127.0.1.4"});
    // 0, 2, 4 and 6 s: endpoints 0, 1, 2 and 3.
    for (size_t ep = 0; ep < 4; ++ep) {
        // Time has not moved since the send, so each request is looked for at the very moment it
        // is due: 0, 2000, 4000 and 6000 ms.
        auto req = requestAt(ep);
        ASSERT_TRUE(req) << "endpoint " << ep << " at " << loop_.nowMs();
        EXPECT_EQ(req->bytes, c.zaprosBytes());
        EXPECT_TRUE(quiet());
        EXPECT_TRUE(c.isAwaitingReply());
        EXPECT_EQ(c.provider(0).Cur, static_cast<int16_t>(ep));
        // The two seconds are taken in halves so that a retry coming a second early would be
        // noticed in between.
        loop_.advance(1000);
        EXPECT_TRUE(quiet()) << "at " << loop_.nowMs();
        loop_.advance(1000);
    }
    // At 8 s the retries end without a request and the first endpoint is current again.
    EXPECT_EQ(loop_.nowMs(), 8000);
    EXPECT_TRUE(quiet());
    EXPECT_FALSE(c.isAwaitingReply());
    EXPECT_EQ(c.provider(0).Cur, 0);
    // 20 s after the last send (6 s), endpoint 0 again.
    for (int s = 9; s < 26; ++s) {
        // The steps check every second from 9 s to 25 s. The period counts from the last send, not
        // from the end of the retries at 8 s, so the next request is due at 6 + 20 = 26 s.
        loop_.advance(1000);
        ASSERT_TRUE(quiet()) << "at " << loop_.nowMs();
    }
    loop_.advance(1000);
    EXPECT_EQ(loop_.nowMs(), 26000);
    EXPECT_TRUE(requestAt(0));
    // Four requests in the silent round and the one at 26 s.
    EXPECT_EQ(c.StatOut(), 5);
    EXPECT_EQ(c.StatIn(), 0);
}

TEST_F(PollCycle, TheLocalProviderWalksItsFourAddressesUnderTheLoopbackGuard) {
    // Addresses off this machine are only ever recorded, never sent to.
    ASSERT_TRUE(platform::loopbackGuard());
    auto& c = makeClient();
    c.setProv(1);
    // Nothing listens on this port of 127.0.0.1; the other three are held back
    // by the guard and only recorded.
    const int port = test::freeUdpPort("127.0.0.1");
    c.setServerPort(port);
    c.setOprosTime(20);
    c.BeginStart();
    std::vector<std::pair<int64_t, std::string>> sent;
    // Collects what the guard held back since the last call and stamps it with the current virtual
    // time. Clearing the list each time keeps an attempt from being recorded twice under a later
    // stamp.
    auto record = [&] {
        auto attempts = platform::guardedAttempts();
        platform::clearGuardedAttempts();
        for (auto& a : attempts) {
            EXPECT_EQ(a.port, port);
            EXPECT_EQ(std::string(a.data.begin(), a.data.end()), c.zaprosBytes());
            sent.emplace_back(loop_.nowMs(), a.address);
        }
    };
    record();
    // Steps of one second give each attempt its exact stamp, as all of them fall on whole seconds.
    for (int s = 0; s < 30; ++s) {
        loop_.advance(1000);
        record();
    }
    const std::vector<std::pair<int64_t, std::string>> expected = {{0, "192.168.0.5"},
                                                                   {2000, "192.168.0.1"},
                                                                   {6000, "192.168.1.1"},
                                                                   {26000, "192.168.0.5"},
                                                                   {28000, "192.168.0.1"}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(c.StatOut(), 7); // 127.0.0.1 at 4 s and 30 s went out for real
}

TEST_F(PollCycle, ALiveEndpointIsAskedAboutEveryTwentySecondsAndStaysInUse) {
    auto& c = startedClient({"127.0.2.1", "127.0.2.2", "127.0.2.3", "127.0.2.4"});
    ASSERT_TRUE(requestAt(0));
    // Two endpoints are left silent first, so that the answer comes from the third and a current
    // endpoint of 2 cannot be mistaken for the starting value 0.
    loop_.advance(2000);
    ASSERT_TRUE(requestAt(1));
    loop_.advance(2000);
    auto req = requestAt(2);
    ASSERT_TRUE(req);
    answer(2, *req, kReading);
    EXPECT_FALSE(c.isAwaitingReply());
    ASSERT_EQ(readings_.size(), 1u);
    EXPECT_EQ(c.provider(0).Cur, 2);
    // The answered request went out at 4 s; the next ones at 24, 44 and 64 s,
    // all to endpoint 2.
    for (int64_t next : {24000, 44000, 64000}) {
        // Stops a second short of the due time, since silence is asserted after each step; the
        // last step is the one that brings the request.
        while (loop_.nowMs() < next - 1000) {
            loop_.advance(1000);
            ASSERT_TRUE(quiet()) << "at " << loop_.nowMs();
        }
        loop_.advance(1000);
        auto r = requestAt(2);
        ASSERT_TRUE(r) << "at " << loop_.nowMs();
        EXPECT_TRUE(quiet());
        answer(2, *r, kReading);
    }
    // The answer at 4 s and the three in the loop.
    EXPECT_EQ(readings_.size(), 4u);
    EXPECT_EQ(c.StatIn(), 4);
}

TEST_F(PollCycle, ASingleEndpointIsAskedEveryPeriodWithoutARetryTimer) {
    auto& c = startedClient({"127.0.3.1"});
    // With one endpoint there is no other to turn to, so no wait is begun: isAwaitingReply() is
    // false even right after a send.
    ASSERT_EQ(c.provider(0).Count, 1);
    for (int64_t at : {0, 20000, 40000}) {
        while (loop_.nowMs() < at) {
            loop_.advance(1000);
            EXPECT_FALSE(c.isAwaitingReply());
            // The step that reaches the due time is left out of the silence check, because it
            // brings the next request.
            if (loop_.nowMs() < at) {
                ASSERT_TRUE(quiet()) << "at " << loop_.nowMs();
            }
        }
        EXPECT_TRUE(requestAt(0)) << "at " << at;
        EXPECT_FALSE(c.isAwaitingReply());
        EXPECT_EQ(c.provider(0).Cur, 0);
    }
}

TEST_F(PollCycle, ASeventeenByteReplyEndsTheWaitAndChangesNothing) {
    auto& c = startedClient({"127.0.4.1", "127.0.4.2"});
    // The values held before the reply are kept for comparison, so the test does not depend on
    // what a new client starts with.
    const double before = c.valTemper();
    const DateTime beforeTime = c.valTime();
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    // Date, time and a trailing space make 17 bytes, with no temperature after them. The reply is
    // counted and ends the wait, but no reading is reported.
    answer(0, *req, "24.10.2012 18:33 ");
    EXPECT_EQ(c.StatIn(), 1);
    EXPECT_FALSE(c.isAwaitingReply());
    loop_.advance(2000);
    EXPECT_TRUE(quiet()); // no retry to endpoint 1
    EXPECT_EQ(c.provider(0).Cur, 0);
    EXPECT_TRUE(readings_.empty());
    EXPECT_EQ(c.valTemper(), before);
    EXPECT_EQ(c.valTime(), beforeTime);
}

TEST_F(PollCycle, AThirtyOneByteReplyDoesNotEndTheWait) {
    auto& c = startedClient({"127.0.5.1", "127.0.5.2"});
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    // The date takes 10 bytes, the time 8, the number 11 and the two spaces 2, so 31 in all. The
    // text reads like a proper reading, yet it is counted and then ignored, and the wait goes on
    // to the retry at 2 s.
    answer(0, *req, "24.10.2012 18:33:07 -3.50000000");
    EXPECT_EQ(c.StatIn(), 1);
    EXPECT_TRUE(c.isAwaitingReply());
    EXPECT_TRUE(readings_.empty());
    loop_.advance(2000);
    EXPECT_TRUE(requestAt(1));
    EXPECT_EQ(c.provider(0).Cur, 1);
}

TEST_F(PollCycle, ADatagramFromAForeignAddressIsCountedAndOtherwiseIgnored) {
    auto& c = startedClient({"127.0.6.1", "127.0.6.2"});
    ASSERT_TRUE(requestAt(0));
    // Port 0 lets the system choose the port; what makes this peer foreign is its address, which
    // is not among the endpoints.
    test::LoopbackPeer stranger("127.0.6.9", 0);
    ASSERT_TRUE(stranger.ok());
    const double before = c.valTemper();
    sendToClient(stranger, kReading);
    EXPECT_EQ(c.StatIn(), 1);
    EXPECT_TRUE(c.isAwaitingReply());
    EXPECT_TRUE(readings_.empty());
    EXPECT_EQ(c.valTemper(), before);
    // Endpoint 1 asked at 2 s; a late answer from endpoint 0 is foreign now too.
    loop_.advance(2000);
    auto req1 = requestAt(1);
    ASSERT_TRUE(req1);
    sendToClient(peer(0), kReading);
    EXPECT_TRUE(readings_.empty());
    EXPECT_TRUE(c.isAwaitingReply());
    answer(1, *req1, kReading);
    EXPECT_EQ(readings_.size(), 1u);
    // All three datagrams count: the stranger's, the late one from endpoint 0 and the real answer.
    // One of them became a reading.
    EXPECT_EQ(c.StatIn(), 3);
}

TEST_F(PollCycle, ASocketErrorDuringAWaitReopensTheSocketOnANewPortAndTheWaitStillTimesOut) {
    auto& c = startedClient({"127.0.7.1", "127.0.7.2"});
    auto first = requestAt(0);
    ASSERT_TRUE(first);
    const int oldPort = clientPort();
    EXPECT_EQ(first->fromPort, oldPort);

    std::string description = "Connection reset by remote side";
    bool cancelDisplay = false;
    // The error is handed straight to the client's own handler, so no real connection reset is
    // needed. The handler reports back through cancelDisplay.
    net::SocketErrorArgs args{10054, description, 0, "CSocketCore.RecvDataToBuffer", "", 0, cancelDisplay};
    ASSERT_TRUE(c.socket().events.Error);
    c.socket().events.Error(args);
    EXPECT_TRUE(cancelDisplay); // no message
    EXPECT_EQ(c.socket().State(), net::SockState::Open);
    EXPECT_NE(clientPort(), oldPort);
    EXPECT_TRUE(boxes_.empty());

    EXPECT_TRUE(c.isAwaitingReply());
    // The wait begun with the first request outlives the reopening: the retry still comes 2 s
    // after that request, now from the new port.
    loop_.advance(2000);
    auto retry = requestAt(1);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->fromPort, clientPort());
    answer(1, *retry, kReading);
    EXPECT_EQ(readings_.size(), 1u);
}

TEST_F(PollCycle, AFailingSendIsNotCountedAndTheClientGoesOnOnAFreshSocket) {
    // The system refuses a datagram to port 0: a real sendto failure, which the
    // socket reports through its Error event.
    std::vector<int> failedPorts;
    // Notes the local port of the socket at the moment its send fails. That port is gone once the
    // client has reopened, and it is what shows below that the socket is a new one.
    auto previous = platform::setSendObserver([&](int s, size_t, long result) {
        platform::SockAddr local;
        if (result < 0 && platform::socketGetName(s, &local) == 0) failedPorts.push_back(local.port);
    });
    auto& c = makeClient();
    useEndpoints({"127.0.12.1"});
    c.setOprosTime(20);
    c.setServerPort(0);
    c.BeginStart();
    // The earlier observer is put back before the first ASSERT, which may leave the test at once;
    // the one above refers to the local failedPorts.
    platform::setSendObserver(std::move(previous));
    ASSERT_EQ(failedPorts.size(), 1u);
    EXPECT_EQ(c.StatOut(), 0) << "a send that failed was counted";
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(c.socket().State(), net::SockState::Open);
    EXPECT_NE(clientPort(), failedPorts[0]) << "the socket was not bound afresh";

    // Nothing is restarted: with a usable port set, the next regular poll at 20 s goes out by
    // itself.
    c.setServerPort(peer(0).port());
    loop_.advance(20000);
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->fromPort, clientPort());
    answer(0, *req, kReading);
    EXPECT_EQ(readings_.size(), 1u);
    EXPECT_EQ(c.StatOut(), 1);
}

// A send that takes a millisecond of the loop's time, as a real one does.
TEST_F(PollCycle, ASendThatTakesTimeKeepsTheTwentySecondCadence) {
    loop_.setSendCost(1);
    startedClient({"127.0.13.1"});
    for (int64_t at : {0, 20000, 40000, 60000, 80000}) {
        if (at > 0) {
            // The step is worked out from the current time because sends use some of it up. If the
            // clock stands at 1, it is 20000 - 1 - 1 = 19998 and ends at 19999, one millisecond
            // before the poll is due.
            loop_.advance(at - 1 - loop_.nowMs());
            ASSERT_TRUE(quiet()) << "before " << at;
            loop_.advance(1);
        }
        auto req = requestAt(0);
        ASSERT_TRUE(req) << "no poll at " << at;
        answer(0, *req, kReading);
    }
}

TEST_F(PollCycle, AHandlerThatHoldsTheLoopAtEachPollDoesNotMoveTheNextOne) {
    // Another handler due at the same moments runs first and takes 15 ms, so
    // the client's poll wakes late each time, as on a busy real loop.
    const auto busy = loop_.startTimer(20000, [this] { loop_.chargeTime(15); });
    startedClient({"127.0.17.1"});
    for (int64_t at : {0, 20000, 40000, 60000, 80000}) {
        if (at > 0) {
            loop_.advance(at - 1 - loop_.nowMs());
            ASSERT_TRUE(quiet()) << "before " << at;
            loop_.advance(1); // the busy handler, then the poll, 15 ms late
        }
        auto req = requestAt(0);
        ASSERT_TRUE(req) << "no poll due at " << at;
        answer(0, *req, kReading);
    }
    // The timer repeats and its handler uses the fixture, so it is stopped before the test ends.
    loop_.stopTimer(busy);
}

TEST_F(PollCycle, ASendThatTakesTimeKeepsTheTwentySixSecondSilentCycle) {
    loop_.setSendCost(1);
    startedClient({"127.0.14.1", "127.0.14.2", "127.0.14.3", "127.0.14.4"});
    // Each silent cycle is three gaps of 2 s and then the period of 20 s, 26 s in all. The due
    // times are fixed multiples, so the cost of four sends a cycle would show as a growing delay
    // if it were added.
    for (int64_t cycle : {0, 26000, 52000, 78000}) {
        if (cycle > 0) {
            loop_.advance(cycle - 1 - loop_.nowMs());
            ASSERT_TRUE(quiet()) << "before " << cycle;
            loop_.advance(1);
        }
        for (size_t ep = 0; ep < 4; ++ep) {
            ASSERT_TRUE(requestAt(ep)) << "cycle " << cycle << ", endpoint " << ep;
            // After the last endpoint this moves to 8 s into the cycle, past the end of the
            // retries.
            loop_.advance(2000);
        }
    }
}

TEST_F(PollCycle, AFloodOfReadingsWritesTheCacheAtMostOnceASecondAndAlwaysTheNewest) {
    auto& c = startedClient({"127.0.15.1"});
    ASSERT_TRUE(c.Save2Reg());
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    // Reads both cached values back from the registry and joins them, so that a temperature stored
    // with another reading's time would show.
    auto cached = [] {
        std::string temper, time;
        RegGetString(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", temper);
        RegGetString(RegRoot::CurrentUser, "Software\\CtlTemper", "Time", time);
        return temper + " @ " + time;
    };
    // One reading after another, each the answer to a request of its own,
    // all within the same millisecond of the loop.
    auto flood = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            // Reading 1 answers the request that the start sent. Each later one needs a request of
            // its own, made by Opros(), as the wait has ended by then.
            if (i > 1) {
                c.Opros();
                req = requestAt(0);
                ASSERT_TRUE(req);
            }
            // The minute is tied to the number: reading 1 has 18:11, reading 40 has 18:50 and
            // reading 45 has 18:55. The remainder keeps it between 10 and 59, two digits and
            // valid.
            answer(0, *req, "24.10.2012 18:" + std::to_string(10 + i % 50) + " " + std::to_string(i));
        }
    };
    flood(1, 40);
    EXPECT_EQ(readings_.size(), 40u);
    EXPECT_EQ(cached(), "1 @ 24.10.2012 18:11:00") << "the first reading is written at once";
    // 999 ms and then 1 ms more place the delayed write exactly one second after the first.
    loop_.advance(999);
    EXPECT_EQ(cached(), "1 @ 24.10.2012 18:11:00") << "written twice within a second";
    loop_.advance(1);
    EXPECT_EQ(cached(), "40 @ 24.10.2012 18:50:00") << "the newest is written a second later";
    // Within the next second: kept back, then written when the client stops.
    flood(41, 45);
    EXPECT_EQ(cached(), "40 @ 24.10.2012 18:50:00");
    // The stop must write the reading that is still kept back, or 45 would be lost and 40 would
    // stay in the cache.
    c.BeginStop();
    EXPECT_EQ(cached(), "45 @ 24.10.2012 18:55:00");
}

TEST_F(PollCycle, BetweenReadingsTheLoopWakesOnlyForTheNextPoll) {
    auto& c = makeClient();
    useEndpoints({"127.0.16.1", "127.0.16.2"});
    c.setOprosTime(20);
    // Switched off before the start, because the count below leaves room for the polls' own wakes
    // and no others.
    c.setDifTimeEvent(false);
    c.BeginStart();
    // Taken after the start, so the first request, which the start itself sends, is not part of
    // the count.
    const uint64_t before = loop_.timersFired();
    for (int poll = 0; poll < 3; ++poll) {
        auto req = requestAt(0);
        ASSERT_TRUE(req) << "poll " << poll;
        // With two endpoints a retry is pending after each request. The answer has to cancel it,
        // or its timer would fire 2 s later and be counted.
        answer(0, *req, kReading);
        loop_.advance(20000);
    }
    ASSERT_TRUE(requestAt(0));
    // Three polls in 60 s: one wake each, none between them.
    EXPECT_EQ(loop_.timersFired() - before, 3u);
}

TEST_F(PollCycle, StopAndStartAgainWorksAndAStoppedClientSendsNothing) {
    auto& c = startedClient({"127.0.8.1", "127.0.8.2"});
    ASSERT_TRUE(requestAt(0));
    c.BeginStop();
    EXPECT_NO_THROW(c.BeginStop());
    EXPECT_FALSE(c.isStarted());
    EXPECT_EQ(c.socket().State(), net::SockState::Closed);
    // A stopped client refuses a poll made by hand with an exception instead of dropping it
    // silently.
    EXPECT_THROW(c.Opros(), AppError);
    // Three full periods, so that a poll timer left running would show.
    loop_.advance(60000);
    EXPECT_TRUE(quiet());
    EXPECT_TRUE(difTimeEvents_.empty());

    c.BeginStart();
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    answer(0, *req, kReading);
    EXPECT_EQ(readings_.size(), 1u);
}

TEST_F(PollCycle, ASecondStartWithoutAStopFailsWithoutAMessage) {
    auto& c = startedClient({"127.0.9.1"});
    ASSERT_TRUE(requestAt(0));
    try {
        c.BeginStart();
        FAIL() << "a second start succeeded";
    } catch (const AppError& e) {
        // The second start is refused with an error of its own number and sends no further
        // request.
        EXPECT_EQ(e.number(), 40020);
    }
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(quiet());
}

TEST_F(PollCycle, ATagWhoseCheckOverflowsStopsTheStartBeforeTheSocket) {
    auto& c = makeClient();
    useEndpoints({"127.0.10.1"});
    std::string tag;
    for (int i = 0; i < 129; ++i)
        tag += "я";
    // The setter already throws, but the tag still has its effect: the start that follows fails
    // with error 6 before the socket is opened.
    EXPECT_THROW(c.setStrZapros(tag), AppError);
    try {
        c.BeginStart();
        FAIL() << "started";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), 6);
    }
    EXPECT_EQ(c.socket().State(), net::SockState::Closed);
    EXPECT_FALSE(c.isStarted());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(quiet());
}

TEST_F(PollCycle, AFailedBindShowsItsMessageAndStartsNothing) {
    auto& c = makeClient();
    useEndpoints({"127.0.11.1"});
    // The socket is told to use a local port that an endpoint already holds.
    c.socket().setLocalPort(peer(0).port());
    // Stays 0 if the start throws nothing, which the comparison with 10048 then reports.
    int number = 0;
    std::string description;
    try {
        c.BeginStart();
    } catch (const AppError& e) {
        number = e.number();
        description = e.description();
    }
    EXPECT_EQ(number, 10048);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "Ошибка загрузки формы...");
    // The message box and the exception must carry the same description, so the expected text is
    // built from the one that was caught.
    EXPECT_EQ(boxes_[0].text, "Номер: 10048\r\n" + description);
    EXPECT_EQ(boxes_[0].icon, platform::MsgIcon::Critical);
    EXPECT_FALSE(c.isStarted());
    // Longer than the 20 s period, to show that the failed start left no poll timer behind.
    loop_.advance(30000);
    EXPECT_TRUE(quiet());
    EXPECT_TRUE(difTimeEvents_.empty());
    EXPECT_EQ(c.StatOut(), 0);
}

TEST_F(PollCycle, BindFailureMessagesHaveTheirTitlesIconsAndTexts) {
    // Error 87 has a text of its own, which names neither the number nor the description passed
    // in. The second case, 10048, takes the general form with both.
    const auto blocked = bindFailureBox(87, "The parameter is incorrect.");
    EXPECT_EQ(blocked.title, "Блокировано открытие порта...");
    EXPECT_EQ(blocked.text, "Какая-то программа защиты не даёт работать с сетью.\r\n"
                            "Возможно антивирус или фаервол.\r\n"
                            "Работа программы невозможна!");
    EXPECT_EQ(blocked.icon, platform::MsgIcon::Critical);
    EXPECT_EQ(blocked.buttons, platform::MsgButtons::Ok);
    const auto other = bindFailureBox(10048, "Address already in use");
    EXPECT_EQ(other.title, "Ошибка загрузки формы...");
    EXPECT_EQ(other.text, "Номер: 10048\r\nAddress already in use");
    EXPECT_EQ(other.icon, platform::MsgIcon::Critical);
}

} // namespace
} // namespace cv::client
