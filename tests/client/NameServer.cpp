// SPDX-License-Identifier: GPL-3.0-or-later
#include "NameServer.h"

#include "platform/sockets/HostLookup.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cv::test {

namespace {

// The resolver's side: one datagram with the name out, one with the answer
// back ("NX", or addresses joined by ","), from a fresh socket of its own.
int askNameServer(const std::string& server, int port, const std::string& name,
                  std::vector<uint32_t>* addresses) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Both early failures and a reply that never comes end in 11002; 11001 is kept for a server
    // that did answer and does not know the name.
    if (fd < 0) return 11002;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, server.c_str(), &to.sin_addr);
    int result = 11002; // "nonauthoritative host not found": no answer came
    if (::sendto(fd, name.data(), name.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) {
        pollfd p{fd, POLLIN, 0};
        // The wait is bounded by kResolverWaitMs (400 ms). When it runs out, result keeps its
        // 11002, which is how a server in Hold or Never mode looks to the asker.
        if (::poll(&p, 1, NameServer::kResolverWaitMs) == 1) {
            char buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            const std::string reply = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
            // An empty datagram counts as "not found" too; answer() sends one for a name that was
            // added with an empty list.
            if (reply == "NX" || reply.empty()) {
                result = 11001;
            } else {
                result = 0;
                size_t start = 0;
                while (start <= reply.size()) {
                    const size_t comma = reply.find(',', start);
                    const std::string one = reply.substr(start, comma == std::string::npos ? comma : comma - start);
                    in_addr a{};
                    // A piece that is not a dotted IPv4 address is skipped, and result stays 0.
                    // The addresses are appended in network byte order.
                    if (::inet_pton(AF_INET, one.c_str(), &a) == 1) addresses->push_back(a.s_addr);
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace

// The port in sa stays 0, so the system picks a free one at the bind and getsockname reads it
// back. The resolver needs that port and the thread needs fd_, hence the order: socket, port,
// resolver, thread.
NameServer::NameServer(const std::string& address) : address_(address) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    // Local copies, so that the resolver's closure holds its own address and port and no pointer
    // to this object.
    const std::string server = address_;
    const int port = port_;
    platform::setHostResolver([server, port](const std::string& name, std::vector<uint32_t>* addresses) {
        return askNameServer(server, port, name, addresses);
    });
    thread_ = std::thread([this] { run(); });
}

// The resolver is removed before the server goes. The socket is closed after the join because
// run() uses fd_ until its loop ends.
NameServer::~NameServer() {
    platform::setHostResolver({});
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

void NameServer::add(const std::string& name, std::vector<std::string> addresses) {
    std::lock_guard lock(mutex_);
    names_.emplace_back(name, std::move(addresses));
    // turns_ runs parallel to names_: entry i counts the answers given for names_[i], so both must
    // grow together under the lock.
    turns_.push_back(0);
}

// A new mode applies to queries read from now on. Those already held stay held until release(),
// even if the mode goes back to Answer.
void NameServer::setMode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

void NameServer::release() {
    // The queue is emptied under the lock but answered outside it, because answer() takes the same
    // non-recursive mutex.
    std::deque<Held> held;
    {
        std::lock_guard lock(mutex_);
        held.swap(held_);
    }
    for (const Held& q : held)
        answer(q);
}

std::vector<std::string> NameServer::queries() {
    std::lock_guard lock(mutex_);
    return queries_;
}

void NameServer::answer(const Held& q) {
    std::string reply = "NX";
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < names_.size(); ++i) {
            if (names_[i].first != q.name) continue;
            const auto& list = names_[i].second;
            reply.clear();
            for (size_t k = 0; k < list.size(); ++k) {
                if (k) reply += ',';
                // With the list A, B, C and one earlier turn, k = 0, 1, 2 picks B, C, A. An empty
                // list never gets here, so the modulo has no zero divisor.
                reply += list[(k + turns_[i]) % list.size()];
            }
            ++turns_[i];
        }
    }
    ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(q.from.data()),
             static_cast<socklen_t>(q.from.size()));
}

void NameServer::run() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms limit lets the loop look at stop_ again when no query comes; the destructor's
        // join depends on it.
        if (::poll(&p, 1, 20) != 1) continue;
        char buf[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        Held q;
        q.name.assign(buf, static_cast<size_t>(n));
        q.from.resize(len);
        std::memcpy(q.from.data(), &from, len);
        // The mode is read under the same lock that records the query, and used after the lock is
        // released, since answer() locks again. In Never mode the name is still recorded.
        Mode mode;
        {
            std::lock_guard lock(mutex_);
            queries_.push_back(q.name);
            mode = mode_;
            if (mode == Mode::Hold) held_.push_back(q);
        }
        if (mode == Mode::Answer) answer(q);
    }
}

} // namespace cv::test
