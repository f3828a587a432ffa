// SPDX-License-Identifier: GPL-3.0-or-later
#include "../client/ClientFixture.h"

#include <algorithm>

namespace cv::client {
namespace {

struct SilentCase {
    const char* name;
    // Sets the client's provider up; the endpoints never answer.
    void (*setUp)(ctlTemper& c, std::vector<std::unique_ptr<test::LoopbackPeer>>& quiet);
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class SilentEndpoints : public ClientTest, public testing::WithParamInterface<SilentCase> {};

TEST_P(SilentEndpoints, AnHourOfSilenceSendsAtMostFourDatagramsInEveryPollCycle) {
    auto& c = makeClient();
    std::vector<std::unique_ptr<test::LoopbackPeer>> peers;
    GetParam().setUp(c, peers);
    constexpr int kOprosSeconds = 20; // the program's poll period
    c.setOprosTime(kOprosSeconds);
    platform::clearGuardedAttempts();
    c.BeginStart();

    // The moment of every datagram that went out (StatOut counts each send).
    std::vector<int64_t> sends;
    int32_t counted = 0;
    auto record = [&] {
        for (; counted < c.StatOut(); ++counted)
            sends.push_back(loop_.nowMs());
    };
    record();
    for (int s = 0; s < 3600; ++s) {
        loop_.advance(1000);
        record();
    }

    // A poll cycle is one regular poll and its retries: no stretch of one poll
    // period holds more than the provider's four endpoints.
    size_t most = 0;
    for (size_t i = 0; i < sends.size(); ++i) {
        const auto end = std::lower_bound(sends.begin(), sends.end(), sends[i] + kOprosSeconds * 1000);
        most = std::max(most, static_cast<size_t>(end - (sends.begin() + static_cast<std::ptrdiff_t>(i))));
    }
    EXPECT_EQ(most, 4u);
    // A cycle takes 26 s (retries at 2, 4 and 6 s, then 20 s after the last),
    // so the hour holds 139 cycle starts.
    EXPECT_EQ(sends.size(), 4u * 139u);
    for (auto& p : peers) {
        const auto got = p->drain(0);
        EXPECT_EQ(got.size(), sends.size() / 4) << p->address();
    }
    for (const auto& a : platform::guardedAttempts())
        EXPECT_EQ(a.kind, platform::GuardedAttempt::Send) << "nothing but the requests";
    EXPECT_EQ(c.StatIn(), 0);
    EXPECT_TRUE(boxes_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Robustness, SilentEndpoints,
    testing::Values(
        SilentCase{"QuietServers",
                   [](ctlTemper& c, std::vector<std::unique_ptr<test::LoopbackPeer>>& peers) {
                       const int port = test::freeUdpPort("127.0.50.1");
                       std::string list;
                       for (const char* a : {"127.0.50.1", "127.0.50.2", "127.0.50.3", "127.0.50.4"}) {
                           peers.push_back(std::make_unique<test::LoopbackPeer>(a, port));
                           list += (list.empty() ? "" : ",") + std::string(a);
                       }
                       c.setServerPort(port);
                       c.setProvIP(list);
                   }},
        SilentCase{"NothingListening",
                   [](ctlTemper& c, std::vector<std::unique_ptr<test::LoopbackPeer>>&) {
                       c.setServerPort(test::freeUdpPort("127.0.51.1"));
                       c.setProvIP("127.0.51.1,127.0.51.2,127.0.51.3,127.0.51.4");
                   }},
        SilentCase{"TheLocalProviderUnderTheGuard",
                   [](ctlTemper& c, std::vector<std::unique_ptr<test::LoopbackPeer>>&) {
                       // Three of its four addresses are held back by the
                       // loopback guard; nothing listens on 127.0.0.1.
                       c.setProv(1);
                       c.setServerPort(test::freeUdpPort("127.0.0.1"));
                   }}),
    [](const testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace cv::client
