// SPDX-License-Identifier: GPL-3.0-or-later
// The rate limiter's table and the server's judgement of a request and of its
// reply.
#include "Answer.h"
#include "RateLimiter.h"
#include "protocol/TemperProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace cv::server {
namespace {

int allowed(RateLimiter& l, uint32_t address, int64_t nowMs, int requests) {
    int n = 0;
    for (int i = 0; i < requests; ++i)
        n += l.allow(address, nowMs);
    return n;
}

TEST(RateLimiter, GivesEachAddressItsBurstAndThenAFewRepliesASecond) {
    RateLimiter l(4, 128, 42);
    const uint32_t a = 0x7f000001, b = 0x7f000002;
    EXPECT_EQ(allowed(l, a, 0, 1000), 128) << "a burst gets the bucket's 128";
    EXPECT_EQ(allowed(l, b, 0, 1000), 128) << "another address has its own";
    EXPECT_EQ(allowed(l, a, 249, 10), 0);
    EXPECT_EQ(allowed(l, a, 250, 10), 1) << "one more every quarter second";
    EXPECT_EQ(allowed(l, a, 1250, 10), 4);
    EXPECT_EQ(allowed(l, a, 3600000, 1000), 128) << "never more than the bucket, however long it was quiet";
}

TEST(RateLimiter, AFloodFromEverNewAddressesNeitherGrowsTheTableNorPushesOutABusyClient) {
    static_assert(sizeof(RateLimiter) < 128 * 1024, "a fixed table");
    RateLimiter l(4, 4, 7);
    const uint32_t client = 0xc0a80114;
    ASSERT_EQ(allowed(l, client, 0, 4), 4); // its bucket is empty now
    // A forged flood: a million distinct senders within the same moment draw
    // the newcomers' allowance of a second and no more, one reply a datagram.
    int answered = 0;
    for (uint32_t i = 0; i < 1000000; ++i)
        answered += l.allow(0x0a000000 + i, 500);
    EXPECT_EQ(answered, RateLimiter::kNewcomersPerSecond);
    // Asking twice from each new sender does not get past that allowance.
    int twice = 0;
    for (uint32_t i = 0; i < 10000; ++i)
        twice += allowed(l, 0x0b000000 + i, 500, 2);
    EXPECT_EQ(twice, 0);
    // Had the client been pushed out, it would come back with a full bucket.
    EXPECT_EQ(allowed(l, client, 500, 10), 2) << "the client keeps its own count";
}

// 32 thermometers behind one address, polling in step every 20 s (with their
// version requests at the start), for two minutes beside a forged flood of
// one-off senders (36,000 a second, and 100,000: beyond what newcomers may
// draw) and a forged victim asked for 100 times a second: the household gets
// every answer, the victim its burst and the rate, the flood at most one
// reply a datagram and at most the newcomers' allowance.
TEST(RateLimiter, AHouseholdOf32GetsEveryAnswerBesideAForgedFlood) {
    for (const int floodPerMs : {36, 100}) {
        SCOPED_TRACE(floodPerMs);
        RateLimiter l(4, 128, 0x5eed);
        const uint32_t household = 0xc0a80114, victim = 0xc0a80115;
        uint32_t forged = 0x0a000000;
        int householdAsked = 0, householdAnswered = 0, victimAnswered = 0;
        long floodAnswered = 0;
        constexpr int64_t kMs = 2 * 60 * 1000;
        for (int64_t ms = 0; ms < kMs; ++ms) {
            if (ms % 20000 == 0) {
                const int requests = ms == 0 ? 64 : 32;
                householdAsked += requests;
                householdAnswered += allowed(l, household, ms, requests);
            }
            if (ms % 10 == 0) victimAnswered += l.allow(victim, ms);
            for (int i = 0; i < floodPerMs; ++i)
                floodAnswered += l.allow(forged++, ms);
        }
        EXPECT_EQ(householdAnswered, householdAsked);
        EXPECT_LE(victimAnswered, 128 + 4 * kMs / 1000 + 1);
        EXPECT_GE(victimAnswered, 4 * kMs / 1000);
        EXPECT_LE(floodAnswered, std::min<long>(floodPerMs * kMs,
                                                RateLimiter::kNewcomersPerSecond * (kMs / 1000 + 1)));
    }
}

// Regulars (senders that asked twice) in every slot of every set, none with a
// full bucket: a newcomer is answered without a slot, one reply a datagram,
// and is held to its burst once the regulars' buckets are full again.
TEST(RateLimiter, ANewcomerIsAnsweredWhenRegularsHoldEverySlot) {
    RateLimiter l(4, 128, 99);
    for (uint32_t i = 0; i < 64 * RateLimiter::kSets; ++i)
        allowed(l, 0x0a000000 + i, 0, 2);
    const uint32_t newcomer = 0xc0a80199;
    // (A tenth of a second later: the regulars drew the newcomers' allowance.)
    EXPECT_EQ(allowed(l, newcomer, 100, 1000), 1000) << "no slot to count it in";
    EXPECT_EQ(allowed(l, newcomer, 1000, 1000), 128) << "a slot again, and the burst";
}

TEST(ServerRequests, WrongChecksAndWrongLengthsAreMalformed) {
    const std::string good = protocol::buildTemperRequest("CvA_16_0001");
    std::string badCheck = good;
    badCheck.back() ^= 1;
    const std::string longest = protocol::buildTemperRequest(std::string(kMaxTagBytes, 'a'));
    const std::string tooLong = protocol::buildTemperRequest(std::string(kMaxTagBytes + 1, 'a'));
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
        auto decoded = protocol::decodeReadingReply(*reply);
        if (c.celsius < protocol::kLowestReading) {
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
