// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClientFixture.h"
#include "NameServer.h"

namespace cv::client {
namespace {

const std::string kReading = "24.10.2012 18:33 5";

// Endpoints given by name, resolved by a name server of the test's own.
class NameLookup : public ClientTest {
protected:
    // Peers listen at `addresses`; the provider's endpoints are `endpoints`
    // (names or addresses), all on the peers' port.
    ctlTemper& startedClient(const std::vector<std::string>& addresses, const std::string& endpoints) {
        auto& c = makeClient();
        useEndpoints(addresses);
        c.setProvIP(endpoints);
        c.setOprosTime(20);
        c.BeginStart();
        return c;
    }
    // Lets the loop take the look-up's answer (real time, bounded).
    bool lookupDone(ctlTemper& c) {
        return loop_.pumpUntil([&] { return !c.isLookingUp(); }, 2000);
    }
    bool asked(size_t n) {
        return loop_.pumpUntil([&] { return ns_.queries().size() >= n; }, 2000);
    }

    test::NameServer ns_;
};

TEST_F(NameLookup, EachRequestGoesWhereItsOwnLookUpSaidAndItsReplyIsAccepted) {
    // The name server rotates the two addresses at every answer.
    ns_.add("thermo.calorvane.test", {"127.0.41.1", "127.0.41.2"});
    auto& c = startedClient({"127.0.41.1", "127.0.41.2"}, "thermo.calorvane.test");
    for (int poll = 0; poll < 4; ++poll) {
        if (poll > 0) loop_.advance(20000);
        ASSERT_TRUE(lookupDone(c)) << "poll " << poll;
        const size_t first = static_cast<size_t>(poll % 2);
        auto req = requestAt(first);
        ASSERT_TRUE(req) << "poll " << poll;
        EXPECT_TRUE(quiet()) << "one datagram per poll";
        EXPECT_EQ(c.lastAskedAddress(), peer(first).address());
        answer(first, *req, kReading);
        EXPECT_EQ(readings_.size(), static_cast<size_t>(poll + 1));
    }
    EXPECT_EQ(ns_.queries().size(), 4u) << "one look-up per send";
    EXPECT_EQ(c.StatOut(), 4);
}

TEST_F(NameLookup, ANameServerThatNeverAnswersCountsAsASilentEndpointAndTheRotationGoesOn) {
    ns_.setMode(test::NameServer::Mode::Never);
    auto& c = startedClient({"127.0.42.1", "127.0.42.2"}, "silent.calorvane.test,127.0.42.2");
    // The start returned at once: the look-up waits on the worker, not here.
    EXPECT_TRUE(c.isLookingUp());
    ASSERT_TRUE(asked(1));
    EXPECT_TRUE(quiet());
    EXPECT_EQ(c.StatOut(), 0);
    loop_.advance(2000);
    EXPECT_FALSE(c.isLookingUp());
    auto req = requestAt(1);
    ASSERT_TRUE(req) << "the next endpoint is asked when the reply timeout ends";
    EXPECT_EQ(c.StatOut(), 1);
    answer(1, *req, kReading);
    EXPECT_EQ(readings_.size(), 1u);

    // With the name as the only endpoint every poll asks again, and nothing
    // is sent or counted.
    auto& d = startedClient({"127.0.42.3"}, "silent.calorvane.test");
    for (int poll = 0; poll < 3; ++poll) {
        ASSERT_TRUE(asked(2 + static_cast<size_t>(poll)));
        EXPECT_TRUE(d.isLookingUp());
        loop_.advance(2000);
        EXPECT_FALSE(d.isLookingUp()) << "the look-up is given up with the reply timeout";
        loop_.advance(18000);
    }
    EXPECT_TRUE(quiet());
    EXPECT_EQ(d.StatOut(), 0);
}

TEST_F(NameLookup, AnAnswerWithinTheTimeoutSendsOnceAndALateOneIsDropped) {
    ns_.add("slow.calorvane.test", {"127.0.43.1"});
    ns_.setMode(test::NameServer::Mode::Hold);
    // Answered 1.1 s after the poll: the request goes out once, to the answer.
    auto& c = startedClient({"127.0.43.1"}, "slow.calorvane.test");
    for (int poll = 0; poll < 2; ++poll) {
        ASSERT_TRUE(asked(1 + static_cast<size_t>(poll)));
        loop_.advance(1100);
        ns_.release();
        ASSERT_TRUE(lookupDone(c));
        auto req = requestAt(0);
        ASSERT_TRUE(req) << "poll " << poll;
        EXPECT_TRUE(peer(0).drain(50).empty()) << "the poll went out twice";
        answer(0, *req, kReading);
        loop_.advance(18900);
    }
    EXPECT_EQ(readings_.size(), 2u);
    EXPECT_EQ(c.StatOut(), 2);

    // Answered after the reply timeout of the last endpoint: the retries have
    // ended, and the late answer sends nothing.
    auto& d = startedClient({"127.0.43.1", "127.0.43.2"}, "127.0.43.2,slow.calorvane.test");
    ASSERT_TRUE(requestAt(1));
    loop_.advance(2000);
    ASSERT_TRUE(asked(3));
    loop_.advance(2000);
    EXPECT_FALSE(d.isAwaitingReply());
    ns_.release();
    loop_.pumpIo(200);
    EXPECT_TRUE(peer(0).drain(100).empty()) << "a look-up answered after its timeout still sent";
    EXPECT_EQ(d.StatOut(), 1);
}

TEST_F(NameLookup, ADottedAddressAndLocalhostNeedNoLookUp) {
    for (const char* endpoint : {"127.0.0.1", "LocalHost"}) {
        auto& c = startedClient({"127.0.0.1"}, endpoint);
        EXPECT_FALSE(c.isLookingUp()) << endpoint;
        EXPECT_EQ(c.lastAskedAddress(), "127.0.0.1") << endpoint;
        auto req = requestAt(0);
        ASSERT_TRUE(req) << endpoint;
        answer(0, *req, kReading);
    }
    EXPECT_EQ(readings_.size(), 2u);
    EXPECT_TRUE(ns_.queries().empty());
}

} // namespace
} // namespace cv::client
