// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cv::test {

// A plain UDP socket on a loopback address, standing in for a temperature
// server (or for its client) in the tests. Waits are real but bounded: a
// datagram on loopback needs real microseconds to arrive.
class LoopbackPeer {
public:
    // Binds address:port (port 0: one the system chooses).
    LoopbackPeer(const std::string& address, int port);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    const std::string& address() const { return address_; }

    struct Datagram {
        std::string bytes;
        std::string fromAddress;
        int fromPort = 0;
    };
    // The next datagram, waiting up to maxMs of real time.
    std::optional<Datagram> receive(int maxMs = 1000);
    // Every datagram that arrives within maxMs.
    std::vector<Datagram> drain(int maxMs = 50);
    bool sendTo(const std::string& address, int port, const std::string& bytes);
    bool replyTo(const Datagram& d, const std::string& bytes) {
        return sendTo(d.fromAddress, d.fromPort, bytes);
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::string address_;
};

// A free UDP port on the address (bound once and released).
int freeUdpPort(const std::string& address);

} // namespace cv::test
