// SPDX-License-Identifier: GPL-3.0-or-later
// calorvane-server: the thermometer's temperature server.
//
// It answers the two requests of the thermometer's UDP exchange: a temperature
// request ("tx", a tag, one check byte) with a reading reply
// "dd.mm.yyyy hh:nn:ss T", and a version request ("v" and one byte) with the
// version it is told to report. The reading comes from one source (a fixed
// value, a file, a 1-wire sensor, a hardware monitor, a command or a day
// curve), read at most once per interval; a reply carries the value and time
// of the last good reading. Malformed requests get no reply, and no address
// gets more than its burst and then a few replies a second. SIGINT and
// SIGTERM stop it cleanly, ending whatever a command started.
// Once its socket is bound it confines itself to reading its source and
// writing nothing, before it answers anything.

#include "Answer.h"
#include "Options.h"
#include "RateLimiter.h"
#include "SourceCache.h"

#include "base/Cp1251.h"
#include "platform/sandbox/Confinement.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

using namespace cv::server;

namespace {

volatile std::sig_atomic_t gStop = 0;

void onStopSignal(int) {
    gStop = 1;
}

int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void logLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A datagram's text for the log: code page 1251 shown as UTF-8, control
// characters escaped, so that no peer can write to the terminal; at most 64
// bytes of it.
std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes.substr(0, 64)) {
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += cv::fromCp1251(std::string(1, static_cast<char>(c)));
        }
    }
    if (bytes.size() > 64) out += "...";
    return out;
}

// What the server did in the current minute.
struct Totals {
    long readings = 0, versions = 0, malformed = 0, limited = 0, unread = 0;
    bool any() const { return readings + versions + malformed + limited + unread > 0; }
    std::string text() const {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "last minute: answered %ld (readings %ld, versions %ld), dropped %ld (malformed %ld, "
                      "over the rate %ld, without a reading %ld)",
                      readings + versions, readings, versions, malformed + limited + unread, malformed, limited,
                      unread);
        return buf;
    }
};

uint64_t randomKey() {
    uint64_t key = 0;
    if (getrandom(&key, sizeof key, 0) != static_cast<ssize_t>(sizeof key))
        key = static_cast<uint64_t>(monotonicMs()) ^ (static_cast<uint64_t>(getpid()) << 32);
    return key;
}

// Datagrams received and replies sent a batch at a time (recvmmsg and
// sendmmsg). Each request comes with the address it was sent to, and its
// reply leaves from that address: bound to 0.0.0.0 on a machine with several
// addresses, the system would otherwise pick one by its routes, and a
// thermometer takes a reply only from the address it asked.
struct Batch {
    static constexpr int kSize = 32;
    static constexpr size_t kBytes = 512; // more than any request may have
    static constexpr size_t kControl = CMSG_SPACE(sizeof(in_pktinfo));

    struct In {
        sockaddr_in peer{};
        char buf[kBytes];
        alignas(cmsghdr) char control[kControl];
        size_t length = 0; // the datagram's real length, even beyond the buffer
        std::optional<in_addr> local;
        bool truncated() const { return length > kBytes; }
        std::string_view bytes() const { return {buf, std::min(length, kBytes)}; }
    };
    struct Out {
        sockaddr_in peer{};
        char buf[32];
        alignas(cmsghdr) char control[kControl];
    };

    std::array<In, kSize> in;
    std::array<mmsghdr, kSize> inMsgs{};
    std::array<iovec, kSize> inIov{};
    std::array<Out, kSize> out;
    std::array<mmsghdr, kSize> outMsgs{};
    std::array<iovec, kSize> outIov{};
    int replies = 0;

    int receive(int fd) {
        for (int i = 0; i < kSize; ++i) {
            inIov[i] = {in[i].buf, kBytes};
            msghdr& m = inMsgs[i].msg_hdr;
            m = {};
            m.msg_name = &in[i].peer;
            m.msg_namelen = sizeof in[i].peer;
            m.msg_iov = &inIov[i];
            m.msg_iovlen = 1;
            m.msg_control = in[i].control;
            m.msg_controllen = kControl;
        }
        const int n = recvmmsg(fd, inMsgs.data(), kSize, MSG_DONTWAIT | MSG_TRUNC, nullptr);
        for (int i = 0; i < n; ++i) {
            msghdr& m = inMsgs[i].msg_hdr;
            // MSG_TRUNC: the length is the datagram's, not what was copied.
            in[i].length = inMsgs[i].msg_len;
            if (m.msg_flags & MSG_TRUNC) in[i].length = std::max<size_t>(in[i].length, kBytes + 1);
            in[i].local.reset();
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info;
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    in[i].local = info.ipi_spec_dst;
                }
        }
        replies = 0;
        return n;
    }

    // Queues the reply (at most 30 bytes) to datagram i.
    void reply(int i, const std::string& bytes) {
        Out& o = out[replies];
        o.peer = in[i].peer;
        const size_t n = std::min(bytes.size(), sizeof o.buf);
        std::memcpy(o.buf, bytes.data(), n);
        outIov[replies] = {o.buf, n};
        msghdr& m = outMsgs[replies].msg_hdr;
        m = {};
        m.msg_name = &o.peer;
        m.msg_namelen = sizeof o.peer;
        m.msg_iov = &outIov[replies];
        m.msg_iovlen = 1;
        if (in[i].local) {
            std::memset(o.control, 0, kControl);
            m.msg_control = o.control;
            m.msg_controllen = kControl;
            cmsghdr* c = CMSG_FIRSTHDR(&m);
            c->cmsg_level = IPPROTO_IP;
            c->cmsg_type = IP_PKTINFO;
            c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info{};
            info.ipi_spec_dst = *in[i].local;
            std::memcpy(CMSG_DATA(c), &info, sizeof info);
        }
        ++replies;
    }

    // Sends the queued replies; one that cannot go is dropped.
    void send(int fd) {
        for (int sent = 0; sent < replies;) {
            const int n = sendmmsg(fd, outMsgs.data() + sent, static_cast<unsigned>(replies - sent), 0);
            sent += n > 0 ? n : 1;
        }
        replies = 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    switch (parseOptions(argc, argv, o, error)) {
    case ParseResult::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case ParseResult::Version:
        std::fputs(versionText().c_str(), stdout);
        return 0;
    case ParseResult::Error:
        std::fprintf(stderr, "calorvane-server: %s\n(calorvane-server --help lists the options)\n", error.c_str());
        return 2;
    case ParseResult::Run:
        break;
    }

    const std::string bindText = o.bind == "localhost" ? "127.0.0.1" : o.bind;
    in_addr addr{};
    if (inet_pton(AF_INET, bindText.c_str(), &addr) != 1) {
        std::fprintf(stderr, "calorvane-server: '%s' is not a dotted IPv4 address\n", o.bind.c_str());
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        std::perror("calorvane-server: socket");
        return 1;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(o.port));
    local.sin_addr = addr;
    // Each request comes with the address it was sent to (see Batch).
    const int on = 1;
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    // Room for a household's poll arriving at once beside a flood (the system
    // caps it at its own limit).
    const int queueBytes = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queueBytes, sizeof queueBytes);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "calorvane-server: cannot bind %s:%d: %s\n", bindText.c_str(), o.port,
                     std::strerror(errno));
        close(fd);
        return 1;
    }

    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: poll returns at once on a stop signal
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    tzset();

    // Whatever a command starts ends with it, even what leaves its group.
    adoptOrphans();
    SourceCache cache(makeSource(o), o.intervalMs, logLine);

    // From here on the server reads only what its source reads and writes
    // nothing (its log goes to descriptors it already has).
    const std::vector<cv::platform::FileRule> rules = cache.source().fileRules();
    const cv::platform::Confinement confinement = cv::platform::confineFiles(rules);
    std::string confinedText;
    if (confinement.confined) {
        confinedText = "confined (Landlock " + std::to_string(confinement.abi) + ") to: " +
                       cv::platform::describeRules(rules);
        for (const auto& path : confinement.missing)
            confinedText += "; " + path + " is not there, so not readable";
    } else if (o.requireConfinement) {
        std::fprintf(stderr, "calorvane-server: cannot confine itself (%s); not starting, as --require-confinement asks\n",
                     confinement.error.c_str());
        close(fd);
        return 1;
    } else {
        confinedText = "not confined (" + confinement.error + "), running on without it";
    }
    Answer answer(o.version, o.age);
    RateLimiter limiter(o.rate, o.burst, randomKey());
    Totals totals;
    int64_t nextTotalsMs = monotonicMs() + 60000;

    logLine("listening on " + bindText + ":" + std::to_string(o.port) + ", source: " + cache.source().describe() +
            ", " + confinedText);
    cache.refresh(std::time(nullptr), monotonicMs());

    Batch batch;
    while (!gStop) {
        int64_t now = monotonicMs();
        int64_t wakeMs = std::min(now + 500, nextTotalsMs);
        pollfd p[3] = {{fd, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        if (cache.pending()) {
            const auto waits = cache.pendingFds();
            p[1].fd = waits[0];
            p[2].fd = waits[1];
            wakeMs = std::min(wakeMs, cache.pendingDeadlineMs());
        }
        const int r = poll(p, 3, static_cast<int>(std::clamp<int64_t>(wakeMs - now, 0, 500)));
        now = monotonicMs();
        if (cache.pending()) cache.resume(std::time(nullptr), now);
        if (now >= nextTotalsMs) {
            if (totals.any() && !o.verbose) logLine(totals.text());
            totals = {};
            nextTotalsMs = now + 60000;
        }
        if (r <= 0 || !(p[0].revents & POLLIN)) continue;

        // Everything that waits, a batch at a time, so that one wake-up and
        // two system calls serve a burst.
        for (int round = 0; round < 4 && !gStop; ++round) {
            const int got = batch.receive(fd);
            if (got <= 0) break;
            for (int i = 0; i < got; ++i) {
                const Batch::In& in = batch.in[i];
                const std::string_view d = in.bytes();
                auto verbose = [&](const std::string& what) {
                    if (!o.verbose) return;
                    char who[32];
                    std::snprintf(who, sizeof who, "%s:%u", inet_ntoa(in.peer.sin_addr), ntohs(in.peer.sin_port));
                    logLine(std::string(who) + " " + what);
                };
                const Request req = in.truncated() ? Request{} : classifyRequest(d);
                const std::string* reply = nullptr;
                if (req.kind == RequestKind::Malformed) {
                    ++totals.malformed;
                    verbose("dropped: malformed request \"" + printable(d) + "\" (" + std::to_string(in.length) +
                            " bytes)");
                    continue;
                }
                if (req.kind == RequestKind::Version) {
                    reply = &answer.version();
                } else {
                    cache.refresh(std::time(nullptr), now);
                    reply = answer.reading(cache.last());
                    if (!reply) {
                        ++totals.unread;
                        verbose("dropped: temperature \"" + printable(req.tag) + "\": no reading yet");
                        continue;
                    }
                }
                if (!withinAllowance(in.length, reply->size())) {
                    ++totals.malformed;
                    verbose("dropped: the reply would be longer than the request allows");
                    continue;
                }
                if (!limiter.allow(ntohl(in.peer.sin_addr.s_addr), now)) {
                    ++totals.limited;
                    verbose("dropped: over the rate of " + std::to_string(o.rate) + " replies a second");
                    continue;
                }
                if (req.kind == RequestKind::Version) {
                    ++totals.versions;
                    verbose("version \"" + printable(d) + "\" -> \"" + *reply + "\"");
                } else {
                    ++totals.readings;
                    verbose("temperature \"" + printable(req.tag) + "\" -> \"" + *reply + "\"");
                }
                batch.reply(i, *reply);
            }
            batch.send(fd);
            if (got < Batch::kSize) break;
        }
    }
    close(fd);
    logLine("stopped");
    return 0;
}
