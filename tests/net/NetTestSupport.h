// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/AppError.h"
#include "net/CSocketCore.h"
#include "net/Socket.h"
#include "net/modSocketCore.h"
#include "platform/sockets/LoopbackGuard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/sockets/SocketShim.h"
#include "platform/eventloop/VirtualEventLoop.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cv::test {

// Every socket test runs on its own virtual loop, which the socket service
// uses for the notifications; message boxes are recorded, never shown.
class NetTest : public ::testing::Test {
protected:
    NetTest();
    ~NetTest() override;

    // Real loopback packets take real microseconds: waits (bounded) until pred holds.
    bool pumpUntil(const std::function<bool()>& pred, int maxRealMs = 3000) {
        return loop.pumpUntil(pred, maxRealMs);
    }

    platform::VirtualEventLoop loop;
    std::vector<platform::MessageBoxRequest> boxes;

private:
    platform::MessageBoxHandler previousBoxes_;
};

// A plain BSD socket on the test's side of the wire.
class RawSocket {
public:
    // UDP bound to ip:0, or a TCP listener on ip:0 with the given receive buffer (0 = default).
    static RawSocket udp(const char* ip = "127.0.0.1");
    static RawSocket tcpListener(const char* ip = "127.0.0.1", int recvBuf = 0);
    static RawSocket tcpClient(uint16_t port,
                               const char* ip = "127.0.0.1"); // blocking connect, then non-blocking

    RawSocket() = default;
    RawSocket(RawSocket&& o) noexcept : fd(o.fd), port(o.port) { o.fd = -1; }
    RawSocket& operator=(RawSocket&& o) noexcept;
    ~RawSocket();

    void sendTo(uint16_t toPort, const std::string& bytes, const char* ip = "127.0.0.1") const;
    void send(const std::string& bytes) const;
    // The next datagram, waiting up to maxMs of real time; nullopt if none came.
    std::optional<std::string> recvDatagram(int maxMs = 2000) const;
    // What is waiting now, without waiting.
    std::string recvAvailable() const;
    // Accepts one connection, waiting up to maxMs.
    RawSocket accept(int maxMs = 2000) const;
    // Sends a reset instead of an orderly close.
    void abort();
    void close();

    int fd = -1;
    uint16_t port = 0;
};

// A loopback port that nothing listens on right now.
uint16_t unusedTcpPort();
// Open descriptors of this process.
int openDescriptorCount();

} // namespace cv::test
