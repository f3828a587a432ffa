// SPDX-License-Identifier: GPL-3.0-or-later
#include "../client/ClientFixture.h"
#include "ProcessGauges.h"

#include "net/modSocketCore.h"
#include "platform/stores/Registry.h"

#include <cstdio>
#include <random>

namespace cv::client {
namespace {

// What must stay flat over a long run.
struct Gauges {
    int descriptors = 0;
    size_t heap = 0;
    size_t socketSlots = 0;
    size_t lookupSlots = 0;
    int32_t socketObjects = 0;
    size_t timers = 0;
    size_t watches = 0;
};

class Soak : public ClientTest {
protected:
    Gauges measure(bool serverUp) {
        Gauges g;
        // The stand-in server's own socket is not the client's.
        // A reading's rewrite still under way on the stores' writer holds a
        // descriptor for a moment; that is no leak.
        platform::registryFlush();
        g.descriptors = test::openDescriptors() - (serverUp ? 1 : 0);
        g.heap = test::heapInUse();
        g.socketSlots = net::modSocketCore::socketRouteSlots().size();
        g.lookupSlots = net::modSocketCore::lookupRouteSlots().size();
        g.socketObjects = net::modSocketCore::objectCount();
        g.timers = loop_.timerCount();
        g.watches = loop_.watchCount();
        return g;
    }

    // The reply of a temperature server that is up: a reading stamped with
    // the loop's local time, or an old version.
    static std::string replyTo(const std::string& request, const DateTime& now) {
        if (request.rfind("v", 0) == 0)
            return "1,00";
        char buf[40];
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d %d.5", now.day(), now.month(), now.year(),
                      now.hour(), now.minute(), now.second(), now.minute() % 50 - 25);
        return buf;
    }
};

TEST_F(Soak, ADayWithAServerThatComesAndGoesLeavesDescriptorsMemoryAndRoutingSlotsFlat) {
    // Every reading is saved in the registry cache; saves go to memory here.
    test::MemoryFolder stores;
    ASSERT_FALSE(stores.path().empty());
    test::ScopedEnv home("XDG_CONFIG_HOME", stores.path());

    auto& c = makeClient();
    useEndpoints({"127.0.60.1", "127.0.60.2"});
    const std::string serverAddress = peer(0).address();
    peers_[1].reset(); // nothing ever listens on the second endpoint
    c.setOprosTime(20);
    // The fixture's recorders would grow all day; only counts are kept here.
    int readings = 0;
    int windows = 0;
    c.TemperReceive = [&](double, const DateTime&) { ++readings; };
    c.DifTimeSet = [&](bool active) { windows += active ? 1 : 0; };
    c.BeginStart();

    // Up for 20 to 90 minutes, then down for 5 to 60, all day.
    std::mt19937 rng(2024);
    bool up = true;
    int64_t nextChange = std::uniform_int_distribution<int>(20, 90)(rng) * 60;
    int changes = 0;
    std::vector<Gauges> hourly;
    constexpr int64_t kDay = 24 * 3600;
    for (int64_t s = 1; s <= kDay; ++s) {
        if (up) {
            int answered = 0;
            const int32_t before = c.StatIn();
            while (auto request = peers_[0]->receive(0)) {
                peers_[0]->replyTo(*request, replyTo(request->bytes, loop_.localNow()));
                ++answered;
            }
            if (answered) {
                ASSERT_TRUE(loop_.pumpUntil([&] { return c.StatIn() >= before + answered; }, 2000)) << "at " << s;
            }
        }
        loop_.advance(1000);
        if (s == nextChange) {
            up = !up;
            ++changes;
            if (up) {
                peers_[0] = std::make_unique<test::LoopbackPeer>(serverAddress, port_);
                ASSERT_TRUE(peers_[0]->ok());
            } else {
                peers_[0].reset();
            }
            nextChange = s + std::uniform_int_distribution<int>(up ? 20 : 5, up ? 90 : 60)(rng) * 60;
        }
        if (s % 3600 == 0)
            hourly.push_back(measure(up));
    }

    ASSERT_EQ(hourly.size(), 24u);
    EXPECT_GT(changes, 20);
    EXPECT_GT(readings, 1500) << "the server was heard while it was up";
    EXPECT_GT(windows, 1000) << "the difference-time cycle ran all day";
    // From the second hour on, after the first outage, nothing grows.
    const Gauges& base = hourly[1];
    for (size_t h = 2; h < hourly.size(); ++h) {
        const Gauges& g = hourly[h];
        EXPECT_EQ(g.descriptors, base.descriptors) << "hour " << h + 1;
        EXPECT_LE(g.socketSlots, base.socketSlots) << "hour " << h + 1;
        EXPECT_LE(g.lookupSlots, base.lookupSlots) << "hour " << h + 1;
        EXPECT_EQ(g.socketObjects, base.socketObjects) << "hour " << h + 1;
        EXPECT_LE(g.timers, base.timers + 1) << "hour " << h + 1; // the difference-time window may be open
        EXPECT_EQ(g.watches, base.watches) << "hour " << h + 1;
    }
    // Some heap comes and goes with each reading; a leak of even a few bytes
    // per reading would add up to far more than this over the day.
    EXPECT_LT(static_cast<long long>(hourly.back().heap) - static_cast<long long>(base.heap), 32 * 1024)
        << "heap at hour 2: " << base.heap << ", at hour 24: " << hourly.back().heap;
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(platform::guardedAttempts().empty());
}

} // namespace
} // namespace cv::client
