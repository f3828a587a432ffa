// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ForgedFlood.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace cv::test {

namespace {

// Sends datagrams to a loopback UDP target from many source addresses through one socket, and
// reads the kernel's own figures on that target's queue. start copies the plan into a thread,
// which paces itself by the clock and the queue and takes replies between sends. The caller
// watches progress through atomic counters, and stop joins the thread before it reads the socket
// itself. The counters add up over several runs, with a stop needed between two starts.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool loopbackAddress(const std::string& address, in_addr& out) {
    return inet_pton(AF_INET, address.c_str(), &out) == 1 && (ntohl(out.s_addr) >> 24) == 127;
}

} // namespace

UdpQueue udpQueue(const std::string& address, int port) {
    UdpQueue q;
    in_addr a{};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1) return q;
    // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ref pointer drops",
    // the address as the kernel holds it in memory, in hexadecimal.
    char local[32];
    std::snprintf(local, sizeof local, "%08X:%04X", a.s_addr, port);
    std::ifstream in("/proc/net/udp");
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string sl, loc, rem, st, queues;
        if (!(f >> sl >> loc >> rem >> st >> queues) || loc != local) continue;
        q.found = true;
        q.bytes = std::strtol(queues.substr(queues.find(':') + 1).c_str(), nullptr, 16);
        std::string field;
        // The drop count stands last, so each further field overwrites the one before and the last
        // one stays.
        while (f >> field)
            q.drops = std::strtol(field.c_str(), nullptr, 10);
        return q;
    }
    return q;
}

ForgedFlood::ForgedFlood(std::string target, int port) : target_(std::move(target)), port_(port) {
    in_addr a{};
    if (!loopbackAddress(target_, a)) return; // a flood goes nowhere but loopback
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // The wildcard address lets this one socket receive replies to whichever loopback address a
    // datagram claimed; the port stays 0, so the kernel picks one.
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    const int big = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

ForgedFlood::~ForgedFlood() {
    stop();
    if (fd_ >= 0) close(fd_);
}

void ForgedFlood::start(Plan plan) {
    if (fd_ < 0 || thread_.joinable()) return;
    if (plan.count > (1L << 24)) plan.count = 1L << 24;
    stop_ = false;
    done_ = false;
    thread_ = std::thread([this, plan] { run(plan); });
}

bool ForgedFlood::waitSent(long n) {
    while (sent_ < n && !done_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return sent_ >= n;
}

void ForgedFlood::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) {
        // The last replies, for a moment.
        pollfd p{fd_, POLLIN, 0};
        // Ends once 100 ms pass without a reply.
        while (poll(&p, 1, 100) > 0)
            takeReplies();
    }
}

void ForgedFlood::takeReplies() {
    char buf[64];
    // An empty datagram gives 0 and still counts as a reply; only an error, such as nothing
    // waiting, ends the loop.
    for (ssize_t n; (n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) >= 0;) {
        ++replies_;
        replyBytes_ += n;
    }
}

void ForgedFlood::run(Plan plan) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    loopbackAddress(target_, to.sin_addr);
    const uint32_t first = (127u << 24) | (1u << 16);
    const int64_t begin = steadyMs();
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    for (long n = 0; n < plan.count && !stop_;) {
        const int64_t elapsed = steadyMs() - begin;
        if (elapsed >= plan.maxMs) break;
        takeReplies();
        // Ahead of the rate, or the target's queue filling up: wait a little.
        const bool ahead = n >= (elapsed + 1) * plan.perSecond / 1000;
        // Reading /proc for every datagram would be slow, so the queue is checked at each 32nd; n
        // stands still while waiting, so a full queue is checked again on the next pass. At 36000
        // a second, 36 datagrams may go in the first millisecond.
        if (ahead || (n % 32 == 0 && udpQueue(target_, port_).bytes > plan.maxQueueBytes)) {
            pollfd p{fd_, POLLIN, 0};
            poll(&p, 1, 1);
            continue;
        }
        iovec iov{const_cast<char*>(plan.bytes.data()), plan.bytes.size()};
        msghdr m{};
        m.msg_name = &to;
        m.msg_namelen = sizeof to;
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        std::memset(control, 0, sizeof control);
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = htonl(first + static_cast<uint32_t>(n));
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        if (sendmsg(fd_, &m, 0) < 0) {
            // n has not moved, so the same sender is tried again after at most about 1 ms.
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 1);
            continue;
        }
        ++n;
        ++sent_;
    }
    done_ = true;
}

} // namespace cv::test
