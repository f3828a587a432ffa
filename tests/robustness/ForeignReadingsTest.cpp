// SPDX-License-Identifier: GPL-3.0-or-later
#include "../client/ClientFixture.h"

#include "platform/stores/Files.h"
#include "platform/stores/Registry.h"

#include <cstdio>
#include <memory>

namespace cv::client {
namespace {

// A well-formed reading reply, different for every k.
std::string reading(int k) {
    // For k = 100 this gives "17.05.2024 04:40 -21.0". Days stop at 28, so the date exists in
    // every month, and the longest text, 22 characters, fits the buffer.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d.%02d.2024 %02d:%02d %d.%d", 1 + k % 28, 1 + k % 12, k % 24, k % 60,
                  k % 81 - 40, k % 10);
    return buf;
}

class ForeignReadings : public ClientTest {};

TEST_F(ForeignReadings, AHundredThousandWellFormedReadingsFromAnotherAddressChangeNothing) {
    auto& c = makeClient();
    useEndpoints({"127.0.40.1", "127.0.40.2"});
    c.setOprosTime(20);
    c.BeginStart();
    // The client must already be waiting for endpoint 0, so that the strangers' readings arrive
    // when a genuine one would be accepted.
    ASSERT_TRUE(requestAt(0));
    ASSERT_TRUE(c.isAwaitingReply());

    const double temper = c.valTemper();
    const double previous = c.valTemperPrev();
    const DateTime stamp = c.valTime();
    // The stored file is compared byte for byte later, which also catches a reading that was saved
    // without being shown.
    const auto cache = platform::readWholeFile(platform::registryStorePath());

    // Strangers on other loopback addresses, one even on the server's port.
    std::vector<std::unique_ptr<test::LoopbackPeer>> strangers;
    for (const char* a : {"127.0.40.9", "127.0.41.1", "127.1.0.1"})
        strangers.push_back(std::make_unique<test::LoopbackPeer>(a, 0));
    // Here only the address differs from a real endpoint, so matching on the port alone would let
    // this one through.
    strangers.push_back(std::make_unique<test::LoopbackPeer>("127.0.40.3", port_));
    for (auto& s : strangers)
        ASSERT_TRUE(s->ok()) << s->address();

    constexpr int kReadings = 100000;
    constexpr int kBatch = 64; // well inside the socket's receive buffer
    int sent = 0;
    while (sent < kReadings) {
        for (int i = 0; i < kBatch && sent < kReadings; ++i, ++sent)
            ASSERT_TRUE(strangers[sent % strangers.size()]->sendTo("127.0.0.1", clientPort(), reading(sent)));
        // UDP drops datagrams when the buffer is full, so each batch must be counted in before the
        // next is sent. The last of the 1563 batches holds only 32.
        ASSERT_TRUE(loop_.pumpUntil([&] { return c.StatIn() == sent; }, 5000)) << "after " << sent;
    }

    EXPECT_EQ(c.StatIn(), kReadings); // each one arrived and was counted
    EXPECT_TRUE(readings_.empty());
    EXPECT_EQ(c.valTemper(), temper);
    EXPECT_EQ(c.valTemperPrev(), previous);
    EXPECT_EQ(c.valTime(), stamp);
    EXPECT_EQ(platform::readWholeFile(platform::registryStorePath()), cache);
    EXPECT_TRUE(c.isAwaitingReply()) << "a foreign datagram must not end the wait";
    EXPECT_EQ(c.provider(0).Cur, 0);
    // The one datagram sent is the first request; the flood caused neither a retry nor a move to
    // the next endpoint.
    EXPECT_EQ(c.StatOut(), 1);
    EXPECT_TRUE(quiet()) << "nothing was sent in answer";
    for (auto& s : strangers)
        EXPECT_TRUE(s->drain(1).empty());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(started_.empty());

    // The wait still ends as it should, and the next endpoint's answer counts.
    loop_.advance(2000);
    auto retry = requestAt(1);
    ASSERT_TRUE(retry);
    answer(1, *retry, "24.10.2012 18:33 5");
    ASSERT_EQ(readings_.size(), 1u);
    EXPECT_EQ(readings_[0].first, 5.0);
}

} // namespace
} // namespace cv::client
