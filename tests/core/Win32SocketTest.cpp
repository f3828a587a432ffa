// SPDX-License-Identifier: GPL-3.0-or-later
// The socket functions over Winsock on loopback, their notifications posted
// by WSAAsyncSelect to the thread's hidden window and handed on by the test
// loop; and the loopback guard, which records what would leave the machine.
#include "platform/eventloop/VirtualEventLoop.h"
#include "platform/sockets/LoopbackGuard.h"
#include "platform/sockets/SocketShim.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace cv::platform {
namespace {

// Runs the socket functions over real loopback sockets and checks the notifications that come
// back. A callback given to socketAsyncSelect appends an Event to the test's vector, and the test
// pumps its VirtualEventLoop until the entry it needs is there. Receivers bind to port 0 and
// boundPort reads the chosen port back, so no fixed port has to be free. The guard test uses
// addresses beyond loopback instead and reads the list of recorded attempts.
struct Event {
    int socket;
    uint16_t event;
    uint16_t error;
};

SockAddr loopback(uint16_t port) {
    return SockAddr{inetAddr("127.0.0.1"), port};
}

// Only meaningful after a bind. The result can go straight back into loopback() as a destination.
uint16_t boundPort(int s) {
    SockAddr a;
    EXPECT_EQ(socketGetName(s, &a), 0);
    return a.port;
}

TEST(Win32Sockets, DatagramOnLoopbackGivesOneReadNotification) {
    VirtualEventLoop loop;
    std::vector<Event> events;
    const int rx = socketOpen(kSockDgram, kIpProtoUdp);
    const int tx = socketOpen(kSockDgram, kIpProtoUdp);
    ASSERT_GE(rx, 0);
    ASSERT_EQ(socketBind(rx, loopback(0)), 0);
    ASSERT_EQ(socketAsyncSelect(loop, rx, [&](int s, uint16_t e, uint16_t err) { events.push_back({s, e, err}); },
                                kFdRead),
              0);
    const std::string text = "TEMPER";
    ASSERT_EQ(socketSendTo(tx, text.data(), text.size(), loopback(boundPort(rx))), 6);
    ASSERT_TRUE(loop.pumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].socket, rx);
    EXPECT_EQ(events[0].event, kFdRead);
    uint32_t pending = 0;
    // Asking for the size does not consume the datagram: all 6 bytes are still there for the
    // receive below.
    ASSERT_EQ(socketPendingBytes(rx, &pending), 0);
    EXPECT_EQ(pending, 6u);
    // A datagram longer than the buffer is cut and says 10040.
    char buf[4];
    SockAddr from;
    size_t copied = 0;
    // Six bytes meet a buffer of four: the call returns -1, yet copied is 4 and buf holds "TEMP".
    // The remaining "ER" is dropped, so the next receive finds nothing.
    EXPECT_EQ(socketRecvFrom(rx, buf, sizeof buf, 0, &from, &copied), -1);
    EXPECT_EQ(socketLastError(), wsa::kMsgSize);
    EXPECT_EQ(copied, 4u);
    EXPECT_EQ(std::string(buf, 4), "TEMP");
    EXPECT_EQ(from.address, inetAddr("127.0.0.1"));
    // Nothing more waits: no further notification, and a receive would block.
    loop.pumpIo(50);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(socketRecvFrom(rx, buf, sizeof buf, 0, &from, &copied), -1);
    EXPECT_EQ(socketLastError(), wsa::kWouldBlock);
    socketClose(rx);
    socketClose(tx);
}

TEST(Win32Sockets, StreamConnectAcceptReadAndClose) {
    VirtualEventLoop loop;
    std::vector<Event> events;
    auto record = [&](int s, uint16_t e, uint16_t err) { events.push_back({s, e, err}); };
    const int listener = socketOpen(kSockStream, kIpProtoTcp);
    ASSERT_EQ(socketBind(listener, loopback(0)), 0);
    ASSERT_EQ(socketListen(listener, 4), 0);
    // An accepted socket inherits the listener's selection in Winsock. Read and close are
    // therefore asked for here, though they arrive later under the number of served.
    ASSERT_EQ(socketAsyncSelect(loop, listener, record, kFdAccept | kFdRead | kFdClose), 0);
    const int client = socketOpen(kSockStream, kIpProtoTcp);
    ASSERT_EQ(socketAsyncSelect(loop, client, record, kFdConnect | kFdWrite | kFdRead | kFdClose), 0);
    // The selection made the client non-blocking, so -1 with kWouldBlock is the normal start of a
    // connect; its outcome comes as kFdConnect.
    EXPECT_EQ(socketConnect(client, loopback(boundPort(listener))), -1);
    EXPECT_EQ(socketLastError(), wsa::kWouldBlock);
    // Searches the whole history, which is never cleared, so the order of arrival does not matter.
    auto has = [&](int s, uint16_t e) {
        for (const Event& ev : events)
            if (ev.socket == s && ev.event == e) return true;
        return false;
    };
    ASSERT_TRUE(loop.pumpUntil([&] { return has(client, kFdConnect) && has(listener, kFdAccept); }));
    SockAddr peer;
    const int served = socketAccept(listener, &peer);
    ASSERT_GE(served, 0);
    ASSERT_EQ(socketSend(client, "hello", 5), 5);
    ASSERT_TRUE(loop.pumpUntil([&] { return has(served, kFdRead); }));
    char buf[16];
    EXPECT_EQ(socketRecv(served, buf, sizeof buf, 0), 5);
    socketClose(client);
    ASSERT_TRUE(loop.pumpUntil([&] { return has(served, kFdClose); }));
    socketClose(served);
    socketClose(listener);
}

TEST(Win32Sockets, RefusedConnectEndsWithItsError) {
    VirtualEventLoop loop;
    // A port nobody listens on: bound and closed again.
    const int probe = socketOpen(kSockStream, kIpProtoTcp);
    ASSERT_EQ(socketBind(probe, loopback(0)), 0);
    const uint16_t port = boundPort(probe);
    socketClose(probe);
    std::vector<Event> events;
    const int s = socketOpen(kSockStream, kIpProtoTcp);
    socketAsyncSelect(loop, s, [&](int so, uint16_t e, uint16_t err) { events.push_back({so, e, err}); },
                      kFdConnect);
    socketConnect(s, loopback(port));
    // Windows retries a refused connect before it reports it, hence the explicit, generous limit.
    ASSERT_TRUE(loop.pumpUntil([&] { return !events.empty(); }, 10000));
    EXPECT_EQ(events[0].event, kFdConnect);
    EXPECT_EQ(events[0].error, wsa::kConnRefused);
    socketClose(s);
}

TEST(Win32Sockets, GuardRecordsWhatWouldLeaveTheMachine) {
    // The record outlives a single test, so it is emptied before and after to keep the count of
    // three exact.
    clearGuardedAttempts();
    const int s = socketOpen(kSockDgram, kIpProtoUdp);
    EXPECT_EQ(socketSendTo(s, "x", 1, SockAddr{inetAddr("192.0.2.7"), 5000}), 1);
    const int t = socketOpen(kSockStream, kIpProtoTcp);
    // The connect fails, but the send on the same socket still reports its 3 bytes and gets its
    // own record.
    EXPECT_EQ(socketConnect(t, SockAddr{inetAddr("198.51.100.1"), 80}), -1);
    EXPECT_EQ(socketSend(t, "GET", 3), 3);
    const auto attempts = guardedAttempts();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0].address, "192.0.2.7");
    EXPECT_EQ(attempts[1].kind, GuardedAttempt::Connect);
    EXPECT_EQ(attempts[2].kind, GuardedAttempt::Send);
    socketClose(s);
    socketClose(t);
    clearGuardedAttempts();
}

TEST(Win32Sockets, ClosedSocketGetsNoLateNotification) {
    VirtualEventLoop loop;
    int calls = 0;
    const int rx = socketOpen(kSockDgram, kIpProtoUdp);
    socketBind(rx, loopback(0));
    socketAsyncSelect(loop, rx, [&](int, uint16_t, uint16_t) { ++calls; }, kFdRead);
    const int tx = socketOpen(kSockDgram, kIpProtoUdp);
    socketSendTo(tx, "x", 1, loopback(boundPort(rx)));
    Sleep(50); // the notification is queued before the socket goes
    socketClose(rx);
    // The first pump of this test: the queued notification is only handed on now, when rx is
    // already closed, and must be dropped.
    loop.pumpIo(50);
    EXPECT_EQ(calls, 0);
    socketClose(tx);
}

} // namespace
} // namespace cv::platform
