// SPDX-License-Identifier: GPL-3.0-or-later
// The temperature client on the wire, on the loop of the tests (virtual time
// that follows real time where it matters) and real loopback sockets:
//   BM_StallWhileTheNameServerNeverAnswers  poll cycles against a provider
//       whose first endpoint is a host name and whose name server never
//       answers (each look-up hangs for 5 s, as a system resolver waits for a
//       silent server); the longest time one step of the loop takes on the
//       interface thread. Goal: at most 50 ms.
//   BM_CacheWritesUnderAReplyFlood  valid reading replies one after another,
//       each the answer to a request of its own, as fast as the client takes
//       them; how often the reading cache file is
//       rewritten per second (goal: at most 1).
#include "client/ctlTemper.h"
#include "net/modSocketCore.h"
#include "platform/eventloop/VirtualEventLoop.h"
#include "platform/sockets/HostLookup.h"
#include "platform/sockets/LoopbackGuard.h"
#include "platform/stores/Files.h"
#include "platform/stores/Registry.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ScratchHome {
    std::string path;
    ScratchHome() {
        std::string t = (fs::temp_directory_path() / "calorvane-bench-XXXXXX").string();
        if (mkdtemp(t.data())) path = t;
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ScratchHome() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

struct Rig {
    ScratchHome home;
    cv::platform::VirtualEventLoop loop;
    std::unique_ptr<cv::client::ctlTemper> client;

    explicit Rig(const std::string& endpoints) {
        cv::platform::setLoopbackGuard(true);
        cv::net::modSocketCore::setEventLoop(&loop);
        client = std::make_unique<cv::client::ctlTemper>(loop, cv::PropertyBag{});
        client->setServerPort(25002);
        client->setProvIP(endpoints);
        client->setOprosTime(20);
        client->setDifTimeEvent(false);
        client->BeginStart();
    }
    ~Rig() {
        client.reset();
        cv::net::modSocketCore::setEventLoop(nullptr);
    }
};

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void BM_StallWhileTheNameServerNeverAnswers(benchmark::State& state) {
    auto previous = cv::platform::setHostResolver([](const std::string&, std::vector<uint32_t>*) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return 11002; // the resolver gives up: no answer from the name server
    });
    double longest = 0;
    int64_t steps = 0;
    {
        const auto start = Clock::now();
        Rig rig("silent.calorvane.invalid,127.0.0.1,127.0.0.2,127.0.0.3");
        longest = msSince(start); // making and starting the client
        for (auto _ : state) {
            // One silent cycle of 26 s in steps of 100 ms: every timer the
            // cycle has (the poll, the reply timeouts) fires in one of them.
            for (int i = 0; i < 260; ++i) {
                const auto t = Clock::now();
                rig.loop.advance(100);
                longest = std::max(longest, msSince(t));
                ++steps;
            }
        }
        const auto t = Clock::now();
        rig.client->BeginStop();
        longest = std::max(longest, msSince(t));
    }
    cv::platform::setHostResolver(std::move(previous));
    state.counters["longest_stall_ms"] = longest;
    state.counters["goal_ms"] = 50;
    state.counters["stall_to_goal"] = longest / 50;
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_StallWhileTheNameServerNeverAnswers)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CacheWritesUnderAReplyFlood(benchmark::State& state) {
    Rig rig("127.0.0.1");
    rig.client->setSave2Reg(true);
    const std::string store = cv::platform::registryStorePath();
    std::string last = cv::platform::readWholeFile(store).value_or("");
    int64_t writes = 0, replies = 0, n = 0;
    auto started = Clock::now();
    int64_t virtualMs = 0;
    for (auto _ : state) {
        // Virtual time follows real time, so that "once a second" is a real second.
        const auto realMs = static_cast<int64_t>(msSince(started));
        if (realMs > virtualMs) {
            rig.loop.advance(realMs - virtualMs);
            virtualMs = realMs;
        }
        // Every reply is another reading, each the answer to a request of its
        // own (the guard records the request), so that every rewrite shows.
        ++n;
        const std::string reply = "24.10.2012 18:33 " + std::to_string(n % 100000);
        rig.client->Opros();
        rig.client->handleDatagram(reply, "127.0.0.1");
        ++replies;
        std::string now = cv::platform::readWholeFile(store).value_or("");
        if (now != last) {
            ++writes;
            last = std::move(now);
        }
    }
    const double seconds = msSince(started) / 1000.0;
    state.counters["replies_per_s"] = static_cast<double>(replies) / seconds;
    state.counters["cache_writes_per_s"] = static_cast<double>(writes) / seconds;
    state.counters["goal_writes_per_s"] = 1;
}
BENCHMARK(BM_CacheWritesUnderAReplyFlood)->MinTime(5.0);

} // namespace

BENCHMARK_MAIN();
