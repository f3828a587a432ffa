// The real server process on loopback addresses of its own: bad requests, a
// flood, the log it keeps and the help it gives.
#include "LoopbackPeer.h"
#include "client/TemperProtocol.h"
#include "support/ServerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace cv::server {
namespace {

struct Server : test::ServerProcess {
    explicit Server(std::vector<std::string> args) : test::ServerProcess(CV_SERVER_PATH, std::move(args)) {}
};

std::optional<test::LoopbackPeer::Datagram> ask(test::LoopbackPeer& me, const std::string& addr, int port,
                                                const std::string& request) {
    me.sendTo(addr, port, request);
    return me.receive(1000);
}

TEST(ServerProcess, GivesNoReplyToABadRequestAndBoundsTheRepliesToEachAddress) {
    const std::string addr = "127.0.0.71";
    const int port = test::freeUdpPort(addr);
    Server server({"--bind", addr, "--port", std::to_string(port), "--temp", "4.5"});
    ASSERT_TRUE(server.waitListening()) << server.err();
    const std::string good = client::buildTemperRequest("CvA_16_0001");
    std::string badCheck = good;
    badCheck.back() ^= 1;

    test::LoopbackPeer bad(addr, 0);
    for (const std::string& d : {badCheck, std::string("txabcX"), std::string("v"), std::string(600, 'x'),
                                 "tx" + std::string(129, 'a') + "?"})
        bad.sendTo(addr, port, d);
    EXPECT_TRUE(bad.drain(300).empty()) << "no reply to a malformed request";
    ASSERT_TRUE(ask(bad, addr, port, good)) << "the sender itself is not shut out";

    // A flood from one address: a few replies, and the rest dropped.
    test::LoopbackPeer flood("127.0.0.72", 0);
    for (int i = 0; i < 200; ++i)
        flood.sendTo(addr, port, good);
    const size_t replies = flood.drain(500).size();
    EXPECT_GE(replies, 1u);
    EXPECT_LE(replies, 8u) << "four at once, and one a quarter second after";
    // Another address meanwhile gets its answer.
    test::LoopbackPeer other("127.0.0.73", 0);
    auto reply = ask(other, addr, port, good);
    ASSERT_TRUE(reply);
    EXPECT_LE(reply->bytes.size(), good.size() * 2 + 28) << "within the request's allowance";
    EXPECT_EQ(client::decodeReadingReply(reply->bytes)->temper, 4.5);
    EXPECT_EQ(ask(other, addr, port, "v\x03")->bytes, "1.06");

    // Without --verbose no line per exchange: the start and the source only.
    EXPECT_EQ(server.stop(), 0);
    const std::string out = server.out();
    EXPECT_EQ(out.find("dropped"), std::string::npos) << out;
    EXPECT_EQ(out.find(" -> "), std::string::npos) << out;
    EXPECT_NE(out.find("source: fixed value 4.5 reads 4.50 C"), std::string::npos) << out;
}

TEST(ServerProcess, HelpListsEveryOption) {
    Server server({"--help"});
    ASSERT_EQ(server.waitExit(), 0);
    const std::string out = server.out();
    for (const char* option : {"--bind", "--port", "--temp", "--file", "--w1", "--w1-root", "--hwmon", "--command",
                               "--timeout", "--curve", "--interval", "--age", "--version", "--rate", "--verbose",
                               "--help"})
        EXPECT_NE(out.find(std::string("  ") + option + " "), std::string::npos) << option << "\n" << out;
}

} // namespace
} // namespace cv::server
