// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoopbackPeer.h"

#ifdef _WIN32
// Winsock under the same names (the test main starts the library).
#include <winsock2.h>
#include <ws2tcpip.h>
// Gives the tests UDP traffic that cannot leave loopback. Binding and sending both check the
// address first, and fd_ stays -1 when the socket could not be set up, which makes the later calls
// fail quietly. Receiving polls with a time limit, and draining repeats that until nothing comes.
#define poll WSAPoll
#define close closesocket
#define SOCK_CLOEXEC 0
using ssize_t = long long;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace cv::test {

namespace {

bool isLoopback(const std::string& address) {
    in_addr a{};
    // Compares the top byte in host order, so all of 127.x.y.z passes. Names fail, as inet_pton
    // takes only dotted addresses.
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

} // namespace

LoopbackPeer::LoopbackPeer(const std::string& address, int port) : address_(address) {
    if (!isLoopback(address)) return; // tests never bind or send outside loopback
    fd_ = static_cast<int>(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd_ < 0) return;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    socklen_t len = sizeof sa;
    // With port 0 the system picks the port during bind, so the real number has to be read back.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
}

LoopbackPeer::~LoopbackPeer() {
    if (fd_ >= 0) close(fd_);
}

std::optional<LoopbackPeer::Datagram> LoopbackPeer::receive(int maxMs) {
    if (fd_ < 0) return std::nullopt;
    pollfd p{};
    p.fd = fd_; // a SOCKET on Windows
    p.events = POLLIN;
    if (poll(&p, 1, maxMs) <= 0) return std::nullopt;
    char buf[4096];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // Zero is not an error: an empty datagram is valid.
    if (n < 0) return std::nullopt;
    Datagram d;
    d.bytes.assign(buf, static_cast<size_t>(n));
    d.fromAddress = inet_ntoa(from.sin_addr);
    d.fromPort = ntohs(from.sin_port);
    return d;
}

std::vector<LoopbackPeer::Datagram> LoopbackPeer::drain(int maxMs) {
    std::vector<Datagram> out;
    // The wait starts afresh after each datagram, so the whole call can last longer than maxMs.
    while (auto d = receive(maxMs))
        out.push_back(*d);
    return out;
}

bool LoopbackPeer::sendTo(const std::string& address, int port, const std::string& bytes) {
    if (fd_ < 0 || !isLoopback(address)) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes.size());
}

int freeUdpPort(const std::string& address) {
    // The probe closes on return, so the port is free but not reserved. The result is 0 if binding
    // failed.
    LoopbackPeer probe(address, 0);
    return probe.port();
}

} // namespace cv::test
