// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestSupport.h"

#include "platform/sockets/HostLookup.h"

#include <arpa/inet.h>
#include <cerrno>

using namespace cv;
using namespace cv::platform;

// Checks the platform layer beneath the socket classes, without any CSocketCore: errno values
// turned into Windows Sockets numbers, host look-ups and dotted addresses. resolveHostIPv4 answers
// within the call, while startHostLookup returns a request number and reports through a callback
// once the loop is pumped. A caller of the second kind must therefore keep its result block alive
// and pump before reading it.
TEST(SocketShim, ErrnoValuesBecomeWindowsSocketsNumbers) {
    const std::pair<int, int> table[] = {
        {EWOULDBLOCK, 10035},  {EAGAIN, 10035},       {EMSGSIZE, 10040},      {ECONNREFUSED, 10061},
        {ECONNRESET, 10054},   {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049}, {ENOTCONN, 10057},
        {ETIMEDOUT, 10060},    {EHOSTUNREACH, 10065}, {ENETUNREACH, 10051},   {EINVAL, 10022},
        {EBADF, 10038},        {EACCES, 10013},       {EMFILE, 10024},        {EISCONN, 10056},
        {ECONNABORTED, 10053}, {EINPROGRESS, 10036},  {EALREADY, 10037},      {EAFNOSUPPORT, 10047},
        {ENOBUFS, 10055},      {ENOENT, 10107},
    };
    for (const auto& [err, number] : table)
        EXPECT_EQ(number, wsaFromErrno(err)) << err;
}

TEST(SocketShim, GuardedLookupsAnswerFromLocalSourcesOnly) {
    struct Case {
        const char* name;
        int error;
        const char* address;
        bool miss;
    };
    // The miss flag tells two failures with the same number apart: the unknown name sets it, the
    // empty name does not. "LocalHost" shows that case is ignored, and "web.localhost" that names
    // below localhost count as loopback.
    const Case cases[] = {
        {"127.0.0.9", 0, "127.0.0.9", false},
        {"LocalHost", 0, "127.0.0.1", false},
        {"web.localhost", 0, "127.0.0.1", false},
        {"no-such-host.invalid", 11001, nullptr, true},
        {"", 11001, nullptr, false},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> addresses;
        bool miss = false;
        EXPECT_EQ(c.error, resolveHostIPv4(c.name, true, &addresses, nullptr, &miss)) << c.name;
        EXPECT_EQ(c.miss, miss) << c.name;
        if (c.address) {
            ASSERT_FALSE(addresses.empty()) << c.name;
            EXPECT_EQ(c.address, inetNtoa(addresses[0])) << c.name;
        }
    }
}

TEST(SocketShim, ALookupCompletesOnTheLoopWithItsHandleAndAHostEntry) {
    VirtualEventLoop loop;
    // Raw bytes that are read back as a host entry, hence the alignment; being static, the block
    // outlives the request.
    alignas(16) static unsigned char block[1024];
    std::vector<std::pair<uint32_t, uint16_t>> done;
    uint32_t request = startHostLookup(loop, "localhost", block, sizeof block,
                                       [&](uint32_t r, uint16_t e) { done.emplace_back(r, e); });
    ASSERT_NE(0u, request);
    EXPECT_TRUE(done.empty()); // never inside the call
    ASSERT_TRUE(loop.pumpUntil([&] { return !done.empty(); }));
    EXPECT_EQ(request, done[0].first);
    EXPECT_EQ(0, done[0].second);
    EXPECT_EQ("127.0.0.1", inetNtoa(hostEntryFirstAddress(block)));
}

TEST(SocketShim, ACancelledLookupIsNeverReported) {
    VirtualEventLoop loop;
    alignas(16) static unsigned char block[1024];
    int calls = 0;
    uint32_t cancelled =
        startHostLookup(loop, "localhost", block, sizeof block, [&](uint32_t, uint16_t) { ++calls; });
    EXPECT_EQ(0, cancelHostLookup(cancelled));
    // The first cancel already removed the request, so a second one finds nothing and fails with
    // 10022.
    EXPECT_EQ(-1, cancelHostLookup(cancelled));
    EXPECT_EQ(10022, socketLastError());
    // A later request on the same worker proves the first one's answer has come and gone.
    bool later = false;
    startHostLookup(loop, "127.0.0.1", block, sizeof block, [&](uint32_t, uint16_t) { later = true; });
    ASSERT_TRUE(loop.pumpUntil([&] { return later; }));
    EXPECT_EQ(0, calls);
    // Both the cancelled and the finished request must have left the pending count.
    EXPECT_EQ(0u, pendingHostLookups());
}

TEST(SocketShim, DottedTextAndAddressesConvertBothWays) {
    EXPECT_EQ("192.168.0.10", inetNtoa(inetAddr("192.168.0.10")));
    // A name is not looked up here; text that is not a dotted address gives kInaddrNone.
    EXPECT_EQ(kInaddrNone, inetAddr("localhost"));
    EXPECT_EQ(kInaddrNone, inetAddr(""));
}
