// SPDX-License-Identifier: GPL-3.0-or-later
// Which datagrams the client takes for answers: only the first from the
// endpoint and port of the request still outstanding, within its reply
// window; every request from a port of its own; an endpoint's own port; and
// no send and no look-up for a text that is neither an address nor a name.
#include "ClientFixture.h"

#include "client/FirstProviderEndpoints.h"
#include "settings/AppSettings.h"
#include "settings/Endpoints.h"
#include "settings/mReg.h"

#include <cmath>

namespace cv::client {
namespace {

const std::string kReading = "24.10.2012 18:33 5";
const std::string kForged = "24.10.2012 18:34 99.9";

class Answers : public ClientTest {
protected:
    ctlTemper& startedClient(const std::vector<std::string>& endpoints) {
        auto& c = makeClient();
        test::writeFile(programDir_.file("Plovex.dll"), "#!/bin/false\n");
        c.setProgramDir(programDir_.path());
        useEndpoints(endpoints);
        c.setOprosTime(20);
        c.setDifTimeEvent(false);
        c.BeginStart();
        return c;
    }

    // Forged readings from the server's own address and port (the best a
    // forger can do) to the port the client listens on now, each let in by the
    // loop. The client counts every arrival.
    void forge(int count) {
        for (int i = 0; i < count; ++i)
            sendToClient(peer(0), kForged);
    }

    bool forgedTaken() const {
        for (const auto& r : readings_)
            if (std::abs(r.first - 99.9) < 1e-9) return true;
        std::string cached;
        RegGetString(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", cached);
        return cached == "99,9";
    }

    test::TempDir programDir_;
};

TEST_F(Answers, OnlyTheFirstAnswerToTheRequestOutstandingIsTakenAndNothingBetweenPolls) {
    auto& c = startedClient({"127.0.40.1"});
    c.setProgId("\x03");
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    answer(0, *req, kReading);
    ASSERT_EQ(readings_.size(), 1u);
    // The reading brings the version request; a reading in answer to it is
    // not a reading, and it closes that request too.
    auto ask = requestAt(0);
    ASSERT_TRUE(ask);
    ASSERT_EQ(ask->bytes, std::string("v\x03"));
    answer(0, *ask, kForged);
    answer(0, *ask, "9.99");
    EXPECT_TRUE(started_.empty()) << "a version after the one answer was taken";
    // After the answer, and between polls: nothing outstanding, nothing taken.
    forge(20);
    loop_.advance(10000);
    forge(20);
    EXPECT_EQ(readings_.size(), 1u);
    EXPECT_FALSE(forgedTaken());
    EXPECT_EQ(c.StatIn(), 43) << "every arrival still counts";

    // The next poll, answered once; the forgeries that follow are not taken.
    loop_.advance(10000);
    req = requestAt(0);
    ASSERT_TRUE(req);
    answer(0, *req, kReading);
    forge(20);
    EXPECT_EQ(readings_.size(), 2u);
    EXPECT_FALSE(forgedTaken());
}

TEST_F(Answers, TheReplyWindowIsTwoSecondsAlsoForASingleEndpoint) {
    auto& c = startedClient({"127.0.41.1"});
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    loop_.advance(2000);
    EXPECT_TRUE(c.isReplyOutstanding());
    answer(0, *req, kReading);
    EXPECT_EQ(readings_.size(), 1u) << "an answer within the window is taken";

    loop_.advance(18000);
    req = requestAt(0);
    ASSERT_TRUE(req) << "the poll 20 s later";
    loop_.advance(2001);
    EXPECT_FALSE(c.isReplyOutstanding());
    answer(0, *req, kReading);
    EXPECT_EQ(readings_.size(), 1u) << "an answer after the window is not";

    // With several endpoints, the retry closes the window of the one before.
    auto& d = startedClient({"127.0.41.2", "127.0.41.3"});
    auto first = requestAt(0);
    ASSERT_TRUE(first);
    loop_.advance(2000);
    auto second = requestAt(1);
    ASSERT_TRUE(second);
    EXPECT_NE(second->fromPort, first->fromPort);
    // The first endpoint's late answer, to the port the client listens on now.
    sendToClient(peer(0), kReading);
    EXPECT_EQ(readings_.size(), 1u);
    EXPECT_TRUE(d.isAwaitingReply());
    answer(1, *second, kReading);
    EXPECT_EQ(readings_.size(), 2u);
}

TEST_F(Answers, EveryRequestLeavesFromAFreshPortAndTheOldOneIsClosed) {
    auto& c = startedClient({"127.0.42.1", "127.0.42.2"});
    c.setProgId("\x03");
    std::vector<int> ports;
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    ports.push_back(req->fromPort);
    loop_.advance(2000); // the retry to the second endpoint
    req = requestAt(1);
    ASSERT_TRUE(req);
    ports.push_back(req->fromPort);
    answer(1, *req, kReading);
    auto ask = requestAt(1); // the version request
    ASSERT_TRUE(ask);
    ports.push_back(ask->fromPort);
    for (int poll = 0; poll < 3; ++poll) {
        loop_.advance(20000);
        req = requestAt(1);
        ASSERT_TRUE(req) << "poll " << poll;
        ports.push_back(req->fromPort);
        answer(1, *req, kReading);
    }
    for (size_t i = 1; i < ports.size(); ++i)
        EXPECT_NE(ports[i], ports[i - 1]) << "request " << i << " left from the port of the one before";
    EXPECT_EQ(ports.back(), clientPort());

    // A datagram to a port of before reaches nothing: only the marker from a
    // stranger arrives.
    const int32_t before = c.StatIn();
    ASSERT_TRUE(peer(1).sendTo("127.0.0.1", ports[ports.size() - 2], kForged));
    test::LoopbackPeer stranger("127.0.42.9", 0);
    ASSERT_TRUE(stranger.ok());
    sendToClient(stranger, kForged);
    EXPECT_EQ(c.StatIn(), before + 1);
    EXPECT_FALSE(forgedTaken());
}

TEST_F(Answers, AnEndpointWithAPortIsAskedThereAndAnsweredOnlyFromThere) {
    auto& c = makeClient();
    useEndpoints({"127.0.43.1"}); // the fixture's port is the default for bare endpoints
    test::LoopbackPeer own("127.0.43.2", test::freeUdpPort("127.0.43.2"));
    ASSERT_TRUE(own.ok());
    test::LoopbackPeer sameAddressDefaultPort("127.0.43.2", port_);
    ASSERT_TRUE(sameAddressDefaultPort.ok());
    c.setProvIP("127.0.43.2:" + std::to_string(own.port()) + ",127.0.43.1");
    c.setOprosTime(20);
    c.BeginStart();
    auto req = own.receive(500);
    ASSERT_TRUE(req) << "the request goes to the endpoint's own port";
    EXPECT_TRUE(sameAddressDefaultPort.drain(1).empty());
    EXPECT_EQ(c.lastAskedPort(), own.port());
    // The same address from the default port is not the endpoint.
    sendToClient(sameAddressDefaultPort, kForged);
    EXPECT_TRUE(readings_.empty());
    EXPECT_TRUE(c.isAwaitingReply());
    const int32_t before = c.StatIn();
    own.replyTo(*req, kReading);
    loop_.pumpUntil([&] { return c.StatIn() > before; }, 2000);
    ASSERT_EQ(readings_.size(), 1u);
    EXPECT_FALSE(c.isAwaitingReply());

    // A bare endpoint keeps the default port.
    auto& d = makeClient();
    d.setProvIP("127.0.43.1");
    d.BeginStart();
    EXPECT_TRUE(requestAt(0));
    EXPECT_EQ(d.lastAskedPort(), port_);
}

TEST_F(Answers, ATextThatIsNoEndpointIsNeitherSentToNorLookedUp) {
    ASSERT_TRUE(platform::loopbackGuard());
    auto& c = makeClient();
    useEndpoints({"127.0.44.1"});
    // Straight into the provider's list: the item is skipped as a silent endpoint.
    c.setProvIP("bad_name!,127.0.44.1,host:0,[::1]");
    c.setOprosTime(20);
    c.BeginStart();
    EXPECT_EQ(c.StatOut(), 0);
    EXPECT_TRUE(quiet());
    loop_.advance(2000);
    EXPECT_TRUE(requestAt(0)) << "the next endpoint at 2 s, as after a silent one";
    loop_.advance(6000);
    EXPECT_EQ(c.StatOut(), 1);
    EXPECT_TRUE(platform::guardedAttempts().empty()) << platform::guardedAttempts().front().address;

    // From the environment (the program's override): refused whole, the
    // setting is used, and the refused text is looked up nowhere.
    ASSERT_TRUE(SaveOpt(kEndpointsKey, "127.0.44.1"));
    for (const char* text : {"bad_name!", "127.0.0.1:25602:1", "good.name,bad_name!", "a,b,c,d,e"}) {
        auto& d = makeClient();
        d.setServerPort(port_);
        applyFirstProviderEndpoints(d, text);
        EXPECT_EQ(d.ProvIP(), "127.0.44.1") << text;
        d.BeginStart();
        EXPECT_TRUE(requestAt(0)) << text;
        d.BeginStop();
    }
    EXPECT_TRUE(platform::guardedAttempts().empty()) << platform::guardedAttempts().front().address;
}

// Each number of a dotted address is decimal, as the reader checked it: the
// system's reader would take "010" for octal and ask 8.0.0.1.
TEST_F(Answers, ADottedAddressIsAskedAsItsDecimalNumbersRead) {
    ASSERT_TRUE(platform::loopbackGuard());
    auto& c = makeClient();
    c.setProvIP("010.000.000.001:25602");
    c.BeginStart();
    const auto attempts = platform::guardedAttempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].address, "10.0.0.1");
    EXPECT_EQ(attempts[0].port, 25602);
}

} // namespace
} // namespace cv::client
