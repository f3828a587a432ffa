// SPDX-License-Identifier: GPL-3.0-or-later
// The client's poll cycle on the virtual loop, over Winsock on 127.0.0.1.
// Wine binds every 127.x.y.z address as 127.0.0.1 (a datagram from a socket
// bound to 127.0.2.1 arrives from 127.0.0.1, and a port taken on one
// loopback address cannot be bound on another), so the client tests that
// give each endpoint an address of its own do not run there; these take the
// same paths with the one address Wine keeps apart.
#include "../client/ClientFixture.h"

#include "settings/mReg.h"

namespace cv::client {
namespace {

class Win32PollCycle : public ClientTest {};

TEST_F(Win32PollCycle, AnAnsweredPollIsTakenCachedAndAskedAgainTwentySecondsLater) {
    auto& c = makeClient();
    useEndpoints({"127.0.0.1"});
    c.setOprosTime(20);
    c.BeginStart();
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->bytes, c.zaprosBytes());
    answer(0, *req, "05.01.2013 7:05:09 -12.5");
    ASSERT_EQ(readings_.size(), 1u);
    EXPECT_DOUBLE_EQ(readings_[0].first, -12.5);
    EXPECT_EQ(c.StatIn(), 1);
    std::string cached;
    ASSERT_TRUE(RegGetString(platform::RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", cached));
    EXPECT_EQ(cached, "-12,5");
    // Nothing more until the next poll, 20 s after the first.
    for (int s = 1; s < 20; ++s) {
        loop_.advance(1000);
        ASSERT_TRUE(quiet()) << "at " << loop_.nowMs();
    }
    loop_.advance(1000);
    EXPECT_TRUE(requestAt(0));
    // A new client (the program started again) begins with the cached reading.
    client_.reset();
    auto& again = makeClient();
    EXPECT_DOUBLE_EQ(again.valTemper(), -12.5);
    EXPECT_EQ(again.valTime(), DateTime::fromCivil(2013, 1, 5, 7, 5, 9));
}

TEST_F(Win32PollCycle, AnAnswerCountsWithinTheTwoSecondReplyWindowOnly) {
    auto& c = makeClient();
    useEndpoints({"127.0.0.1"});
    c.setOprosTime(20);
    c.BeginStart();
    auto req = requestAt(0);
    ASSERT_TRUE(req);
    loop_.advance(2000);
    EXPECT_TRUE(c.isReplyOutstanding());
    answer(0, *req, "24.10.2012 18:33 5");
    EXPECT_EQ(readings_.size(), 1u) << "an answer within the window is taken";
    loop_.advance(18000);
    req = requestAt(0);
    ASSERT_TRUE(req) << "the poll 20 s later";
    loop_.advance(2001);
    EXPECT_FALSE(c.isReplyOutstanding());
    answer(0, *req, "24.10.2012 18:33 5");
    EXPECT_EQ(readings_.size(), 1u) << "an answer after the window is not";
}

} // namespace
} // namespace cv::client
