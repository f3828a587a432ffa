// SPDX-License-Identifier: GPL-3.0-or-later
// The reference server as a real process on its own loopback address.
#include "ClientFixture.h"
#include "LoopbackPeer.h"
#include "protocol/TemperProtocol.h"
#include "support/ForgedFlood.h"
#include "support/ServerProcess.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <memory>

namespace cv::client {

// The wire protocol is spoken here throughout.
using namespace cv::protocol;
namespace {

// The server under test, as a real process.
class ServerProcess : public test::ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) : test::ServerProcess(CV_SERVER_PATH, std::move(args)) {}
};

// Asks until the server (which may still be starting) answers; bounded.
std::optional<test::LoopbackPeer::Datagram> ask(test::LoopbackPeer& me, const std::string& addr, int port,
                                                const std::string& request) {
    // Up to 30 tries of 100 ms each, about 3 s. The request is sent anew every time, because a
    // datagram that arrives before the server has bound its port is lost.
    for (int i = 0; i < 30; ++i) {
        me.sendTo(addr, port, request);
        if (auto d = me.receive(100)) return d;
    }
    return std::nullopt;
}

TEST(ReferenceServer, AnswersAReadingAndItsVersion) {
    const std::string addr = "127.0.0.61";
    const int port = test::freeUdpPort(addr);
    ServerProcess server(
        {"--bind", addr, "--port", std::to_string(port), "--temp=-3.5", "--report-version=1.07", "--verbose"});
    // Port 0 gives the peer a free port of its own on the address the server also uses.
    test::LoopbackPeer me(addr, 0);
    auto reply = ask(me, addr, port, buildTemperRequest("CvA_16_Wexo"));
    ASSERT_TRUE(reply);
    auto reading = decodeReadingReply(reply->bytes);
    ASSERT_TRUE(reading) << reply->bytes;
    EXPECT_DOUBLE_EQ(reading->temper, -3.5);
    std::tm now{};
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
    const DateTime local = DateTime::fromCivil(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour,
                                               now.tm_min, now.tm_sec);
    // The server stamps its reading slightly before the clock is read here, so a few seconds of
    // difference are allowed, in either direction.
    EXPECT_LE(std::llabs(reading->time.secondsTo(local)), 5);

    auto version = ask(me, addr, port, buildVersionRequest("\x03"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->bytes, "1.07");
    // The version travels with a point and is decoded with a comma: "1.07" becomes "1,07".
    EXPECT_EQ(decodeVersionReply(version->bytes), "1,07");

    // The output is read after the stop, so that the closing "stopped" line is in it. A SIGTERM
    // must end the server in an orderly way, with status 0.
    EXPECT_EQ(server.stop(SIGTERM), 0);
    const std::string out = server.out();
    EXPECT_NE(out.find("temperature \"CvA_16_Wexo\" -> \""), std::string::npos) << out;
    EXPECT_NE(out.find("version \"v\\x03\" -> \"1.07\""), std::string::npos) << out;
    EXPECT_NE(out.find("stopped"), std::string::npos) << out;
}

TEST(ReferenceServer, DropsMalformedRequestsAndLogsThem) {
    const std::string addr = "127.0.0.62";
    const int port = test::freeUdpPort(addr);
    ServerProcess server({"--bind", addr, "--port", std::to_string(port), "--temp", "1", "--verbose"});
    test::LoopbackPeer me(addr, 0);
    // A good request has to be answered first; without that, the silence after the bad ones could
    // just mean a server that is not running yet.
    ASSERT_TRUE(ask(me, addr, port, buildTemperRequest("abc"))); // it is up
    for (const std::string& bad :
         std::vector<std::string>{"txabcX", "tx", "hello", "v", "vab", std::string(40, 'x')})
        me.sendTo(addr, port, bad);
    // The bad requests get no reply of any kind, not even an error.
    EXPECT_TRUE(me.drain(200).empty());
    EXPECT_EQ(server.stop(SIGINT), 0);
    const std::string out = server.out();
    EXPECT_NE(out.find("dropped: malformed request \"txabcX\""), std::string::npos) << out;
    size_t dropped = 0;
    // Counts each "dropped" in the log, moving one character on after every hit. Six bad requests
    // must give six entries.
    for (size_t p = out.find("dropped"); p != std::string::npos; p = out.find("dropped", p + 1))
        ++dropped;
    EXPECT_EQ(dropped, 6u);
}

TEST(ReferenceServer, ServesAStaleReadingWhenToldAnAge) {
    const std::string addr = "127.0.0.63";
    const int port = test::freeUdpPort(addr);
    ServerProcess server({"--bind", addr, "--port", std::to_string(port), "--temp", "2", "--age", "3600"});
    test::LoopbackPeer me(addr, 0);
    auto reply = ask(me, addr, port, buildTemperRequest("abc"));
    ASSERT_TRUE(reply);
    auto reading = decodeReadingReply(reply->bytes);
    ASSERT_TRUE(reading);
    std::tm now{};
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
    const DateTime local = DateTime::fromCivil(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour,
                                               now.tm_min, now.tm_sec);
    // An age of 3600 puts the reading's time an hour before now. The 5 s of tolerance cover the
    // time between the answer and the clock being read here.
    EXPECT_NEAR(static_cast<double>(reading->time.secondsTo(local)), 3600, 5);
}

// How often the file is read, and what a later failure serves, is the source
// cache's (tests/server).
TEST(ReferenceServer, ReadsTheTemperatureFromAFile) {
    test::TempDir dir;
    const std::string file = dir.file("t.txt");
    // Written with a decimal comma, which the server must accept and read as 7.5.
    test::writeFile(file, "7,5\n");
    const std::string addr = "127.0.0.64";
    const int port = test::freeUdpPort(addr);
    ServerProcess server({"--bind", addr, "--port", std::to_string(port), "--file", file});
    test::LoopbackPeer me(addr, 0);
    auto first = ask(me, addr, port, buildTemperRequest("abc"));
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(decodeReadingReply(first->bytes)->temper, 7.5);
}

TEST(ReferenceServer, RejectsAddressesItCannotListenOnAndBadOptions) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
        // Status 2 stands for options the server refuses. The one case with status 1 has valid
        // options and fails at the bind.
        int status = 2;
    };
    // Several options appear both as "--name value" and as "--name=value", since both forms must
    // lead to the same message. Options with an empty value, and switches given a value they do
    // not take, are covered too.
    const Case cases[] = {
        // Not an address of this machine (a documentation address): the bind fails.
        {{"--bind", "192.0.2.1"}, "cannot bind 192.0.2.1:25002", 1},
        {{"--bind", "example"}, "not a dotted IPv4 address"},
        {{"--port", "70000"}, "bad port"},
        {{"--temp", "warm"}, "bad temperature"},
        {{"--report-version", "1.0600"}, "bad version"},
        {{"--report-version=1.0600"}, "bad version"},
        {{"--bind=example"}, "not a dotted IPv4 address"},
        {{"--port="}, "bad port"},
        {{"--verbose=yes"}, "--verbose takes no value"},
        {{"--version=2"}, "--version takes no value"},
        {{"--temp", "1", "--version", "1.07"}, "the version to report to the thermometers is --report-version"},
        {{"--w1="}, "bad w1 device"},
        {{"--burst", "0"}, "bad burst"},
        {{"--colour=red"}, "unknown option '--colour'"},
        {{"--temp", "1", "--curve"}, "choose one of"},
        {{"--w1", "../etc"}, "bad w1 device"},
        {{"--command"}, "--command needs a program"},
        {{"--rate", "0"}, "bad rate"},
        {{"--interval", "0"}, "bad interval"},
    };
    for (const auto& c : cases) {
        // Each case gets a process of its own, which has to end by itself; its message is looked
        // for on the error output.
        ServerProcess server(c.args);
        EXPECT_EQ(server.waitExit(), c.status) << c.message;
        EXPECT_NE(server.err().find(c.message), std::string::npos) << server.err();
    }
}

using ClientAndServer = ClientTest;

TEST_F(ClientAndServer, TheClientGetsItsReadingAndANewerVersionFromTheReferenceServer) {
    const std::string addr = "127.0.0.65";
    const int port = test::freeUdpPort(addr);
    ServerProcess server(
        {"--bind", addr, "--port", std::to_string(port), "--temp", "-3.5", "--report-version", "1.07", "--verbose"});
    // The requests are counted exactly below, so the server must be listening before the first one
    // goes out. A lost request would spoil the counts, as its repeat waits for the virtual clock.
    ASSERT_TRUE(server.waitListening());
    test::TempDir programDir;
    // An empty file is enough here: the start of the program is checked through started_, not by
    // anything it does.
    test::writeFile(programDir.file("Plovex.dll"), "");
    auto& c = makeClient();
    c.setProgramDir(programDir.path());
    c.setServerPort(port);
    c.setProvIP(addr);
    c.setProgId("\x03");
    c.setStrZapros("CvA_16_Wexo");
    c.BeginStart();
    // The reading and the version come as separate answers, in no fixed order, so the loop runs
    // until both have had their effect.
    ASSERT_TRUE(loop_.pumpUntil([&] { return !readings_.empty() && !started_.empty(); }, 3000))
        << server.out();
    EXPECT_DOUBLE_EQ(readings_[0].first, -3.5);
    EXPECT_DOUBLE_EQ(c.valTemper(), -3.5);
    // The version is passed on with its point, as the server sent it.
    EXPECT_EQ(started_[0].args, std::vector<std::string>{"/v1.07"});
    // One request for the temperature and one for the version, each answered once.
    EXPECT_EQ(c.StatOut(), 2);
    EXPECT_EQ(c.StatIn(), 2);
    EXPECT_EQ(server.stop(), 0);
    EXPECT_NE(server.out().find("temperature \"CvA_16_Wexo\""), std::string::npos) << server.out();
}


// 32 thermometers on one machine (so all from one address), started together
// and polling in step, against the server with its own limits: every poll of
// every one is answered, the version requests of the first too, beside a
// flood from forged senders (paced so that the system never drops a datagram
// for want of room, which would be no fault of the server's).
TEST_F(ClientAndServer, ThirtyTwoThermometersOnOneMachineGetEveryAnswerBesideAForgedFlood) {
    const std::string addr = "127.0.0.66";
    const int port = test::freeUdpPort(addr);
    ServerProcess server({"--bind", addr, "--port", std::to_string(port), "--temp", "-3.5"});
    ASSERT_TRUE(server.waitListening());
    const std::string request = buildTemperRequest("CvA_16_Wexo");
    test::ForgedFlood flood(addr, port);
    ASSERT_TRUE(flood.ok());
    flood.start({request, 40000, 36000, 20000});
    // The thermometers are started only when the flood is well under way, so that their first
    // requests already have to compete with it.
    ASSERT_TRUE(flood.waitSent(1000));

    test::TempDir programDir;
    constexpr size_t kThermometers = 32;
    std::vector<std::unique_ptr<ctlTemper>> household;
    // Sized once and never resized: each client's handler adds to its own entry through a
    // reference to this vector.
    std::vector<int> readings(kThermometers);
    for (size_t i = 0; i < kThermometers; ++i) {
        auto c = std::make_unique<ctlTemper>(loop_, PropertyBag{});
        // Only a correct value counts, so a wrong reading leaves the entry behind and the wait
        // below fails. The exact comparison works because -3.5 has an exact binary form.
        c->TemperReceive = [&readings, i](double t, const DateTime&) { readings[i] += t == -3.5; };
        c->setProgramDir(programDir.path());
        c->setServerPort(port);
        c->setProvIP(addr);
        c->setProgId("\x03");
        c->setStrZapros("CvA_16_Wexo");
        c->setOprosTime(20); // the program's poll
        household.push_back(std::move(c));
    }
    // Started in a loop of their own after all are configured. No virtual time passes in between,
    // so their polls fall due together.
    for (auto& c : household)
        c->BeginStart();
    // Demands at least n good readings from each client; the exact number is checked at the end.
    auto everyOneHas = [&](int n) {
        return std::all_of(readings.begin(), readings.end(), [n](int r) { return r >= n; });
    };
    auto counts = [&] {
        std::string s;
        for (int r : readings)
            s += std::to_string(r) + " ";
        return s;
    };
    // Every request out is answered before the virtual clock moves on: a
    // version answer still on its way when the next poll binds a fresh port
    // would rightly be dropped.
    auto allAnswered = [&] {
        return std::all_of(household.begin(), household.end(),
                           [](auto& c) { return c->StatIn() == c->StatOut(); });
    };
    for (int poll = 1; poll <= 3; ++poll) {
        ASSERT_TRUE(loop_.pumpUntil([&] { return everyOneHas(poll) && allAnswered(); }, test::patient(3000)))
            << "poll " << poll << ": readings " << counts() << "\n" << server.out();
        // There is no step after the third poll, because it would send a fourth request and break
        // the exact counts below.
        if (poll < 3) loop_.advance(20000);
    }
    // Three readings and the version each, every request answered.
    ASSERT_TRUE(loop_.pumpUntil(
        [&] {
            // Four answers are the three readings and the one version reply.
            return std::all_of(household.begin(), household.end(), [](auto& c) { return c->StatIn() == 4; });
        },
        test::patient(3000)))
        << [&] {
               // Evaluated only when the assertion fails. It lists sent and received for each
               // client, which shows at once which of them lacks an answer.
               std::string s;
               for (auto& c : household)
                   s += std::to_string(c->StatOut()) + "/" + std::to_string(c->StatIn()) + " ";
               return "sent/received: " + s + "\n" + server.out();
           }();
    // Exactly four sent means that no client had to repeat a request.
    for (auto& c : household)
        EXPECT_EQ(c->StatOut(), 4);
    // Exactly three, where the wait above was content with three or more.
    EXPECT_TRUE(std::all_of(readings.begin(), readings.end(), [](int r) { return r == 3; })) << counts();
    // Stopped before its counters are read, so that they no longer change between the two checks.
    flood.stop();
    EXPECT_GE(flood.sent(), 1000);
    EXPECT_LE(flood.replies(), flood.sent()) << "never more than one reply a forged datagram";
    // Read while the server still runs, because the queue and its drop count belong to the
    // server's open socket.
    EXPECT_EQ(test::udpQueue(addr, port).drops, 0) << "the system dropped nothing";
    EXPECT_EQ(server.stop(), 0);
}

} // namespace
} // namespace cv::client
