// SPDX-License-Identifier: GPL-3.0-or-later
// The rate limiter's table and the server's judgement of a request and of its
// reply.
#include "Answer.h"
#include "RateLimiter.h"
#include "client/TemperProtocol.h"

#include <gtest/gtest.h>

namespace cv::server {
namespace {

int allowed(RateLimiter& l, uint32_t address, int64_t nowMs, int requests) {
    int n = 0;
    for (int i = 0; i < requests; ++i)
        n += l.allow(address, nowMs);
    return n;
}

TEST(RateLimiter, GivesEachAddressAFewRepliesASecond) {
    RateLimiter l(4, 42);
    const uint32_t a = 0x7f000001, b = 0x7f000002;
    EXPECT_EQ(allowed(l, a, 0, 100), 4) << "a burst gets the bucket's four";
    EXPECT_EQ(allowed(l, b, 0, 100), 4) << "another address has its own";
    EXPECT_EQ(allowed(l, a, 249, 10), 0);
    EXPECT_EQ(allowed(l, a, 250, 10), 1) << "one more every quarter second";
    EXPECT_EQ(allowed(l, a, 1250, 10), 4);
    EXPECT_EQ(allowed(l, a, 60000, 10), 4) << "never more than the bucket, however long it was quiet";
}

TEST(RateLimiter, AFloodFromEverNewAddressesNeitherGrowsTheTableNorPushesOutABusyClient) {
    static_assert(sizeof(RateLimiter) < 128 * 1024, "a fixed table");
    RateLimiter l(4, 7);
    const uint32_t client = 0xc0a80114;
    ASSERT_EQ(allowed(l, client, 0, 4), 4); // its bucket is empty now
    // A spoofed flood: a million distinct senders within the same second.
    int answered = 0;
    for (uint32_t i = 0; i < 1000000; ++i)
        answered += l.allow(0x0a000000 + i, 500);
    EXPECT_LE(answered, static_cast<int>(RateLimiter::kSets * RateLimiter::kWays))
        << "no more newcomers than the table holds";
    // Had the client been pushed out, it would come back with a full bucket.
    EXPECT_EQ(allowed(l, client, 500, 10), 2) << "the client keeps its own count";
    // Once the flood's buckets are full again their slots are free for others.
    EXPECT_EQ(allowed(l, 0x0b000001, 2000, 10), 4);
}

TEST(ServerRequests, WrongChecksAndWrongLengthsAreMalformed) {
    const std::string good = client::buildTemperRequest("CvA_16_0001");
    std::string badCheck = good;
    badCheck.back() ^= 1;
    const std::string longest = client::buildTemperRequest(std::string(kMaxTagBytes, 'a'));
    const std::string tooLong = client::buildTemperRequest(std::string(kMaxTagBytes + 1, 'a'));
    struct Case {
        const char* name;
        std::string bytes;
        RequestKind kind;
    };
    const Case cases[] = {
        {"the program's request", good, RequestKind::Temperature},
        {"a wrong check byte", badCheck, RequestKind::Malformed},
        {"the longest tag", longest, RequestKind::Temperature},
        {"a tag too long", tooLong, RequestKind::Malformed},
        {"no tag", std::string("tx\0", 3), RequestKind::Malformed},
        {"a tag whose check overflows", "tx" + std::string(129, '\xff') + "x", RequestKind::Malformed},
        {"the version request", "v\x03", RequestKind::Version},
        {"a version request too short", "v", RequestKind::Malformed},
        {"a version request too long", "v\x03\x03", RequestKind::Malformed},
        {"anything else", "hello", RequestKind::Malformed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyRequest(c.bytes).kind, c.kind) << c.name;
    EXPECT_EQ(classifyRequest(good).tag, "CvA_16_0001");
}

TEST(ServerReplies, StayWithinTheRequestsAllowance) {
    // Twice the request on the wire (28 bytes of headers each way), 30 bytes at most.
    EXPECT_TRUE(withinAllowance(4, 30)) << "the shortest reading request leaves room for the longest reading";
    EXPECT_TRUE(withinAllowance(2, 5)) << "the version request for its reply";
    EXPECT_FALSE(withinAllowance(0, 30)) << "an empty datagram allows nothing";
    EXPECT_FALSE(withinAllowance(100, 31)) << "nothing a client would not fetch";
}

TEST(ServerReplies, TheReadingReplyIsWhatTheClientDecodes) {
    Answer answer("1.07", 0);
    EXPECT_EQ(answer.reading(std::nullopt), nullptr) << "no reading yet, no reply";
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 18;
    tm.tm_hour = 7;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    const std::time_t at = mktime(&tm);
    struct Case {
        double celsius;
        const char* field;
    };
    for (const Case c : {Case{23.125, "23.1"}, Case{-0.04, "0.0"}, Case{-999.96, "-1000.0"}}) {
        const std::string* reply = answer.reading(SourceCache::Good{c.celsius, at});
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(*reply, std::string("18.12.2026 07:05:09 ") + c.field);
        // The client takes what lies within the range of readings; -1000.0
        // is none (a source never gives it: the server refuses it there).
        auto decoded = client::decodeReadingReply(*reply);
        if (c.celsius < client::kLowestReading) {
            EXPECT_FALSE(decoded) << *reply;
            continue;
        }
        ASSERT_TRUE(decoded) << *reply;
        EXPECT_EQ(decoded->time, DateTime::fromCivil(2026, 12, 18, 7, 5, 9));
    }
    Answer aged("1.07", 3600);
    EXPECT_EQ(*aged.reading(SourceCache::Good{1, at}), "18.12.2026 06:05:09 1.0");
}

} // namespace
} // namespace cv::server
