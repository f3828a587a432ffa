// SPDX-License-Identifier: GPL-3.0-or-later
// bench_server [SECONDS] [ROUNDS]: how many temperature requests the server
// answers per second on one core over loopback, beside the floor: a minimal C
// UDP echo loop on the same core, measured by the same load in the same run.
// Each target is pinned to one CPU (as taskset would), the load to another;
// the load keeps a window of requests in flight from one address (the server
// runs with a rate limit high enough not to drop them, so its table is
// consulted for every request). Prints each round, the min-max of the rounds
// and the ratio of the server to the echo against the goal of 0.7.
#include "client/TemperProtocol.h"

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
        request = cv::client::buildTemperRequest("CvA_16_0001");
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

} // namespace

int main(int argc, char** argv) {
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
