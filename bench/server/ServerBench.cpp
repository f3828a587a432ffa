// SPDX-License-Identifier: GPL-3.0-or-later
// bench_server [SECONDS] [ROUNDS]: how many temperature requests the server
// answers per second on one core over loopback, beside the floor: a minimal C
// UDP echo loop on the same core, measured by the same load in the same run.
//
// bench_server household [POLLS] [FLOOD_PER_SECOND]: 32 thermometers behind
// one address against the server with its own limits, polling in step every
// 20 s as the thermometer does (the first poll with the version requests), the
// first poll alone and the others beside a flood of forged senders (default
// 36,000 a second, loopback only, for the length of the run). Prints per poll
// the answers each thermometer got and how long the last one took, then the
// flood's datagrams, the replies they drew and their bytes on the wire beside
// the flood's, the server's CPU and what the system dropped.
// CALORVANE_BENCH_SERVER=PATH runs another build of the server instead.
// Each target is pinned to one CPU (as taskset would), the load to another;
// the load keeps a window of requests in flight from one address (the server
// runs with a rate limit high enough not to drop them, so its table is
// consulted for every request). Prints each round, the min-max of the rounds
// and the ratio of the server to the echo against the goal of 0.7.
#include "protocol/TemperProtocol.h"
#include "support/ForgedFlood.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* kAddress = "127.0.0.91";
const int kPort = 25091;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

void pin(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

pid_t startPinned(const std::vector<std::string>& argv, int cpu) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        pin(cpu);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// The CPU seconds the child used in all.
double stopChild(pid_t pid) {
    kill(pid, SIGTERM);
    rusage use{};
    wait4(pid, nullptr, 0, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

struct Load {
    int fd = -1;
    sockaddr_in to{};
    std::string request;

    Load() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in me{};
        me.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.92", &me.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me);
        int big = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        to.sin_family = AF_INET;
        to.sin_port = htons(kPort);
        inet_pton(AF_INET, kAddress, &to.sin_addr);
        request = cv::protocol::buildTemperRequest("CvA_16_0001");
    }
    ~Load() { close(fd); }

    bool probe() {
        for (int i = 0; i < 200; ++i) {
            sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[64];
                while (recv(fd, buf, sizeof buf, 0) > 0) {
                }
                return true;
            }
        }
        return false;
    }

    // Replies per second over `duration` seconds, with `window` requests in flight.
    double run(double duration, int window) {
        constexpr int kBatch = 32;
        std::vector<mmsghdr> out(kBatch), in(kBatch);
        std::vector<iovec> outIov(kBatch), inIov(kBatch);
        std::vector<std::array<char, 64>> bufs(kBatch);
        for (int i = 0; i < kBatch; ++i) {
            outIov[i] = {request.data(), request.size()};
            out[i].msg_hdr = {};
            out[i].msg_hdr.msg_name = &to;
            out[i].msg_hdr.msg_namelen = sizeof to;
            out[i].msg_hdr.msg_iov = &outIov[i];
            out[i].msg_hdr.msg_iovlen = 1;
            inIov[i] = {bufs[i].data(), bufs[i].size()};
            in[i].msg_hdr = {};
            in[i].msg_hdr.msg_iov = &inIov[i];
            in[i].msg_hdr.msg_iovlen = 1;
        }
        long replies = 0;
        int inFlight = 0;
        const double end = seconds() + duration;
        while (seconds() < end) {
            while (inFlight < window) {
                const int n = sendmmsg(fd, out.data(), std::min(kBatch, window - inFlight), 0);
                if (n <= 0) break;
                inFlight += n;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) {
                inFlight = 0; // lost on the way: send afresh
                continue;
            }
            for (;;) {
                const int n = recvmmsg(fd, in.data(), kBatch, MSG_DONTWAIT, nullptr);
                if (n <= 0) break;
                replies += n;
                inFlight = std::max(0, inFlight - n);
            }
        }
        return replies / duration;
    }
};

struct Measured {
    double rate = 0; // replies a second
    double busy = 0; // the target's share of its CPU
};

Measured measure(const std::vector<std::string>& argv, int cpu, double duration) {
    const pid_t pid = startPinned(argv, cpu);
    Load load;
    Measured m;
    const double begin = seconds();
    if (load.probe())
        m.rate = load.run(duration, 64);
    else
        std::fprintf(stderr, "bench_server: %s did not answer\n", argv[0].c_str());
    const double wall = seconds() - begin;
    m.busy = stopChild(pid) / wall;
    return m;
}

// The household beside the flood (see the head of the file).
int household(int polls, int floodPerSecond) {
    const char* address = "127.0.0.94";
    const int port = kPort + 1;
    const std::vector<int> cpus = allowedCpus();
    // Another build of the server to compare with, if CALORVANE_BENCH_SERVER names one.
    const char* other = std::getenv("CALORVANE_BENCH_SERVER");
    const pid_t server = startPinned({other && *other ? other : CV_SERVER_PATH, "--bind", address, "--port", std::to_string(port), "--temp",
                                      "-3.5"},
                                     cpus.back());
    if (cpus.size() > 1) pin(cpus[cpus.size() - 2]);
    const std::string request = cv::protocol::buildTemperRequest("CvA_16_0001");
    constexpr int kThermometers = 32;
    std::vector<int> fds;
    for (int i = 0; i < kThermometers; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in me{};
        me.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.95", &me.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me);
        fds.push_back(fd);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    // Until the server listens.
    for (int i = 0; i < 500 && !cv::test::udpQueue(address, port).found; ++i)
        usleep(10000);

    cv::test::ForgedFlood flood(address, port);
    const double begin = seconds();
    std::printf("32 thermometers on 127.0.0.95, a poll every 20 s; from poll 2 on, a forged flood of %d/s\n",
                floodPerSecond);
    std::printf("%-5s %8s %9s %16s %12s\n", "poll", "asked", "answered", "thermometers ok", "last (ms)");
    int allOk = 0;
    for (int poll = 1; poll <= polls; ++poll) {
        if (poll == 2)
            flood.start({request, 1L << 24, floodPerSecond, (polls - 1) * 20000 + 2000, 1L << 40});
        const double sent = seconds();
        for (int fd : fds) {
            sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            if (poll == 1) sendto(fd, "v\x03", 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        const int want = poll == 1 ? 2 : 1;
        int answered = 0, ok = 0;
        double last = 0;
        // The thermometer waits two seconds for its answer.
        for (int fd : fds) {
            int got = 0;
            while (got < want) {
                pollfd p{fd, POLLIN, 0};
                const int left = static_cast<int>((sent + 2.0 - seconds()) * 1000);
                if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
                char buf[64];
                if (recv(fd, buf, sizeof buf, 0) > 0) ++got;
                last = std::max(last, seconds() - sent);
            }
            answered += got;
            ok += got == want;
        }
        allOk += ok == kThermometers;
        std::printf("%-5d %8d %9d %13d/32 %12.1f\n", poll, kThermometers * want, answered, ok, last * 1000);
        if (poll < polls) {
            const double next = begin + poll * 20.0;
            while (seconds() < next)
                usleep(10000);
        }
    }
    const cv::test::UdpQueue queue = cv::test::udpQueue(address, port);
    flood.stop();
    const double wall = seconds() - begin;
    const double cpu = stopChild(server);
    for (int fd : fds)
        close(fd);
    const double inBytes = static_cast<double>(flood.sent()) * (request.size() + 28);
    const double outBytes = static_cast<double>(flood.replyBytes()) + flood.replies() * 28.0;
    std::printf("flood: %ld forged datagrams (%.0f/s), %ld replies (%.3f a datagram), %.2f bytes out a byte in\n",
                flood.sent(), flood.sent() / std::max(wall - 20.0, 1.0), flood.replies(),
                flood.sent() ? static_cast<double>(flood.replies()) / flood.sent() : 0.0,
                inBytes > 0 ? outBytes / inBytes : 0.0);
    std::printf("server: %.1f %% of a CPU over %.0f s; the system dropped %ld datagrams for want of room\n",
                cpu / wall * 100, wall, queue.drops);
    std::printf("every thermometer answered at %d of %d polls\n", allOk, polls);
    return allOk == polls ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "household")
        return household(argc > 2 ? std::max(std::atoi(argv[2]), 1) : 4, argc > 3 ? std::atoi(argv[3]) : 36000);
    const double duration = argc > 1 ? std::atof(argv[1]) : 3.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::vector<int> cpus = allowedCpus();
    if (cpus.size() < 2) {
        std::fprintf(stderr, "bench_server: needs two CPUs (one for the target, one for the load)\n");
        return 1;
    }
    const int targetCpu = cpus[cpus.size() - 1], loadCpu = cpus[cpus.size() - 2];
    pin(loadCpu);
    const std::string port = std::to_string(kPort);
    const std::vector<std::string> echo = {CV_ECHO_PATH, kAddress, port};
    const std::vector<std::string> server = {CV_SERVER_PATH, "--bind", kAddress, "--port", port,
                                             "--temp", "-3.5", "--rate", "1000000"};
    std::printf("target on CPU %d, load on CPU %d, %.1f s a measurement\n", targetCpu, loadCpu, duration);
    // "busy" is the target's CPU time over the measurement: near 100 % the
    // target, not the load, sets the rate.
    std::printf("%-6s %14s %6s %15s %6s %7s\n", "round", "echo (req/s)", "busy", "server (req/s)", "busy", "ratio");
    std::vector<double> echoRates, serverRates;
    for (int r = 1; r <= rounds; ++r) {
        const Measured e = measure(echo, targetCpu, duration);
        const Measured s = measure(server, targetCpu, duration);
        echoRates.push_back(e.rate);
        serverRates.push_back(s.rate);
        std::printf("%-6d %14.0f %5.0f%% %15.0f %5.0f%% %7.2f\n", r, e.rate, e.busy * 100, s.rate, s.busy * 100,
                    e.rate > 0 ? s.rate / e.rate : 0.0);
    }
    const auto [eMin, eMax] = std::minmax_element(echoRates.begin(), echoRates.end());
    const auto [sMin, sMax] = std::minmax_element(serverRates.begin(), serverRates.end());
    double worst = 1e9;
    for (size_t i = 0; i < echoRates.size(); ++i)
        worst = std::min(worst, echoRates[i] > 0 ? serverRates[i] / echoRates[i] : 0.0);
    std::printf("echo   %.0f-%.0f requests/s\nserver %.0f-%.0f requests/s\n", *eMin, *eMax, *sMin, *sMax);
    std::printf("lowest ratio of a round %.2f: the goal of 0.7 is %s\n", worst, worst >= 0.7 ? "met" : "NOT met");
    return 0;
}
