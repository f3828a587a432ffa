// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cv::test {

// Provides the fixture for socket tests and a plain BSD socket to act as the other end of the
// wire. The fixture points the socket service at the test's own loop and records message boxes,
// and its destructor undoes both. RawSocket owns one descriptor: its factories bind to port 0 or
// connect, then read back the port the system chose. Its waits are bounded by poll, so a packet
// that does not come ends in an empty result and not in a hang.
NetTest::NetTest() {
    net::modSocketCore::setEventLoop(&loop);
    platform::clearGuardedAttempts();
    previousBoxes_ = platform::setMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
        boxes.push_back(r);
        return platform::MsgResult::Ok;
    });
}

NetTest::~NetTest() {
    // The recording handler holds a pointer to this fixture and the service one to its loop, so
    // both are taken back here, before the members are destroyed.
    platform::setMessageBoxHandler(std::move(previousBoxes_));
    net::modSocketCore::setEventLoop(nullptr);
}

namespace {

sockaddr_in address(const char* ip, uint16_t port) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    // The address must be in dotted form; a host name is not looked up.
    inet_pton(AF_INET, ip, &sin.sin_addr);
    return sin;
}

uint16_t localPortOf(int fd) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    return ntohs(sin.sin_port);
}

bool waitReadable(int fd, int maxMs) {
    pollfd p{fd, POLLIN, 0};
    // poll also counts an error or a hang-up as ready, so the call that follows must still be
    // prepared to fail.
    return ::poll(&p, 1, maxMs) > 0;
}

} // namespace

RawSocket& RawSocket::operator=(RawSocket&& o) noexcept {
    // Without this test, moving a socket onto itself would close its descriptor.
    if (this != &o) {
        close();
        fd = o.fd;
        port = o.port;
        o.fd = -1;
    }
    return *this;
}

RawSocket::~RawSocket() {
    close();
}

void RawSocket::close() {
    if (fd >= 0) ::close(fd);
    // Marks the socket as closed, so that a second close or the destructor does not close a number
    // the system may have given to another file.
    fd = -1;
}

RawSocket RawSocket::udp(const char* ip) {
    RawSocket r;
    r.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in sin = address(ip, 0);
    EXPECT_EQ(0, ::bind(r.fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin));
    r.port = localPortOf(r.fd);
    return r;
}

RawSocket RawSocket::tcpListener(const char* ip, int recvBuf) {
    RawSocket r;
    r.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // Set before listen, because accepted connections take their buffer size from the listener.
    if (recvBuf > 0) ::setsockopt(r.fd, SOL_SOCKET, SO_RCVBUF, &recvBuf, sizeof recvBuf);
    sockaddr_in sin = address(ip, 0);
    EXPECT_EQ(0, ::bind(r.fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin));
    EXPECT_EQ(0, ::listen(r.fd, 5));
    r.port = localPortOf(r.fd);
    return r;
}

RawSocket RawSocket::tcpClient(uint16_t port, const char* ip) {
    RawSocket r;
    r.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin = address(ip, port);
    // The socket is still blocking here, so the connection is complete on return; a non-blocking
    // connect would usually report that it is in progress and fail the check.
    EXPECT_EQ(0, ::connect(r.fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin));
    ::fcntl(r.fd, F_SETFL, ::fcntl(r.fd, F_GETFL) | O_NONBLOCK);
    r.port = localPortOf(r.fd);
    return r;
}

void RawSocket::sendTo(uint16_t toPort, const std::string& bytes, const char* ip) const {
    sockaddr_in sin = address(ip, toPort);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
              ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sin), sizeof sin));
}

void RawSocket::send(const std::string& bytes) const {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a signal that ends the
    // process. A partial send fails the check, so the bytes must fit the send buffer.
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
}

std::optional<std::string> RawSocket::recvDatagram(int maxMs) const {
    if (!waitReadable(fd, maxMs)) return std::nullopt;
    // Larger than the biggest UDP payload over IPv4, 65507 bytes, so no datagram is cut. An empty
    // datagram comes back as an empty string, which differs from nullopt.
    char buf[70000];
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<size_t>(n));
}

std::string RawSocket::recvAvailable() const {
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        // No more data, an orderly close and an error all end the loop alike; the caller cannot
        // tell them apart.
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

RawSocket RawSocket::accept(int maxMs) const {
    RawSocket r;
    // On a timeout the result has fd -1, which the caller has to check.
    if (!waitReadable(fd, maxMs)) return r;
    r.fd = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK);
    if (r.fd >= 0) r.port = localPortOf(r.fd);
    return r;
}

void RawSocket::abort() {
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close();
}

uint16_t unusedTcpPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin = address("127.0.0.1", 0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    // Read before the close, after which the port is free again. The socket never listened, so
    // nothing accepts connections on it.
    uint16_t port = localPortOf(fd);
    ::close(fd);
    return port;
}

int openDescriptorCount() {
    int count = 0;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++count;
    ::closedir(d);
    return count - 1; // the folder's own descriptor
}

} // namespace cv::test
