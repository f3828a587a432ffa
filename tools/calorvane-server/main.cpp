// calorvane-server: the thermometer's temperature server.
//
// It answers the two requests of the thermometer's UDP exchange: a temperature
// request ("tx", a tag, one check byte) with a reading reply
// "dd.mm.yyyy hh:nn:ss T", and a version request ("v" and one byte) with the
// version it is told to report. The reading comes from one source (a fixed
// value, a file, a 1-wire sensor, a hardware monitor, a command or a day
// curve), read at most once per interval; a reply carries the value and time
// of the last good reading. Malformed requests get no reply, and no address
// gets more than a few replies a second. SIGINT and SIGTERM stop it cleanly.

#include "Answer.h"
#include "Options.h"
#include "RateLimiter.h"
#include "SourceCache.h"

#include "base/Cp1251.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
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

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string error;
    switch (parseOptions(argc, argv, o, error)) {
    case ParseResult::Help:
        std::fputs(usageText().c_str(), stdout);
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

    SourceCache cache(makeSource(o), o.intervalMs, logLine);
    Answer answer(o.version, o.age);
    RateLimiter limiter(o.rate, randomKey());
    Totals totals;
    int64_t nextTotalsMs = monotonicMs() + 60000;

    logLine("listening on " + bindText + ":" + std::to_string(o.port) + ", source: " + cache.source().describe());
    cache.refresh(std::time(nullptr), monotonicMs());

    char buf[512];
    while (!gStop) {
        int64_t now = monotonicMs();
        int64_t wakeMs = std::min(now + 500, nextTotalsMs);
        pollfd p[2] = {{fd, POLLIN, 0}, {-1, POLLIN, 0}};
        if (cache.pending()) {
            p[1].fd = cache.pendingFd();
            wakeMs = std::min(wakeMs, cache.pendingDeadlineMs());
        }
        const int r = poll(p, 2, static_cast<int>(std::clamp<int64_t>(wakeMs - now, 0, 500)));
        now = monotonicMs();
        if (cache.pending()) cache.resume(std::time(nullptr), now);
        if (now >= nextTotalsMs) {
            if (totals.any() && !o.verbose) logLine(totals.text());
            totals = {};
            nextTotalsMs = now + 60000;
        }
        if (r <= 0 || !(p[0].revents & POLLIN)) continue;

        // Everything that waits, so that one wake-up serves a burst.
        for (int batch = 0; batch < 64 && !gStop; ++batch) {
            sockaddr_in peer{};
            socklen_t peerLen = sizeof peer;
            const ssize_t n = recvfrom(fd, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&peer), &peerLen);
            if (n < 0) break;
            const std::string_view d(buf, std::min(static_cast<size_t>(n), sizeof buf));
            auto verbose = [&](const std::string& what) {
                if (!o.verbose) return;
                char who[32];
                std::snprintf(who, sizeof who, "%s:%u", inet_ntoa(peer.sin_addr), ntohs(peer.sin_port));
                logLine(std::string(who) + " " + what);
            };
            const Request req = static_cast<size_t>(n) > sizeof buf ? Request{} : classifyRequest(d);
            const std::string* reply = nullptr;
            if (req.kind == RequestKind::Malformed) {
                ++totals.malformed;
                verbose("dropped: malformed request \"" + printable(d) + "\" (" + std::to_string(n) + " bytes)");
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
            if (!withinAllowance(static_cast<size_t>(n), reply->size())) {
                ++totals.malformed;
                verbose("dropped: the reply would be longer than the request allows");
                continue;
            }
            if (!limiter.allow(ntohl(peer.sin_addr.s_addr), now)) {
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
            sendto(fd, reply->data(), reply->size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLen);
        }
    }
    close(fd);
    logLine("stopped");
    return 0;
}
