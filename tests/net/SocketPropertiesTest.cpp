// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestSupport.h"

using namespace cv;
using namespace cv::net;
using cv::test::errorOf;
using cv::test::RawSocket;

namespace {

// Exercises the properties, Bind, CloseSck and error reporting of CSocketCore, mostly on a UDP
// socket. Each test starts with a fresh pair of closed objects, one switched to UDP in the
// constructor and the other left as it is made. Refused calls are caught by errorOf and judged by
// number, source and description. Failures that arrive as notifications are fed in through
// deliverMessage and watched through the Error handler, which needs a Bind first, as a closed
// object has no handle to address.
class SocketProperties : public cv::test::NetTest {
protected:
    SocketProperties() { udp.setProtocol(SockProtocol::Udp); }
    CSocketCore udp;
    CSocketCore tcp;
};

const char* const kRange =
    "The argument passed to a function was not in the correct format or in the specified range.";

} // namespace

TEST_F(SocketProperties, PortWritersCheckTheStateFirstAndThenTheRange) {
    struct Case {
        const char* name;
        std::function<void()> write;
        int32_t number;
        const char* source;
    };
    tcp.setRemotePort(0); // accepted, unlike a port 0 given to Connect
    EXPECT_EQ(0, tcp.RemotePort());
    udp.Bind();
    // The tcp object is closed, so 65536 and -1 reach the range check and give 40014. The fourth
    // case is wrong in two ways, an open object and port 70000, and must give 40020, which proves
    // that the state is tested first. Setting the protocol to the value it already has is refused
    // too while the socket is open.
    const Case cases[] = {
        {"remote 65536", [&] { tcp.setRemotePort(65536); }, 40014, "CSocketCore.RemotePort"},
        {"remote -1", [&] { tcp.setRemotePort(-1); }, 40014, "CSocketCore.RemotePort"},
        {"local 65536", [&] { tcp.setLocalPort(65536); }, 40014, "CSocketCore.LocalPort"},
        {"local while open", [&] { udp.setLocalPort(70000); }, 40020, "CSocketCore.LocalPort"},
        {"protocol while open", [&] { udp.setProtocol(SockProtocol::Udp); }, 40020, "CSocketCore.Protocol"},
        {"bind twice", [&] { udp.Bind(); }, 40020, "CSocketCore.Bind"},
    };
    for (const Case& c : cases) {
        AppError e = errorOf(c.write);
        EXPECT_EQ(c.number, e.number()) << c.name;
        EXPECT_EQ(c.source, e.source()) << c.name;
        // The expected text is derived from the number, so a case with a third number would need
        // its own description here.
        EXPECT_EQ(c.number == 40014 ? kRange : "Invalid operation at current state", e.description())
            << c.name;
    }
    // A UDP object takes a new destination in any state.
    udp.setRemoteHost("127.0.0.2");
    udp.setRemotePort(25002);
    EXPECT_EQ("127.0.0.2", udp.RemoteHost());
}

TEST_F(SocketProperties, BindWithoutArgumentsTakesAnyPortOnAnyAddress) {
    udp.Bind();
    EXPECT_EQ(SockState::Open, udp.State());
    EXPECT_GT(udp.LocalPort(), 0);
    EXPECT_EQ("0.0.0.0", udp.LocalIP());
    udp.CloseSck();
    EXPECT_EQ(SockState::Closed, udp.State());
    EXPECT_EQ(0, udp.LocalPort()); // the system's choice went with the socket
}

TEST_F(SocketProperties, ABoundPortIsKeptAfterCloseSckWhichRaisesNoEvent) {
    const uint16_t port = RawSocket::udp().port; // free again once the raw socket is gone
    int events = 0;
    udp.events.CloseSck = [&] { ++events; };
    udp.events.Error = [&](SocketErrorArgs&) { ++events; };
    // The port goes in as text. Digits are converted, unlike the word "http", which Bind refuses
    // with 40018 further down.
    udp.Bind(Variant(std::string(std::to_string(port))), Variant(std::string("127.0.0.1")));
    EXPECT_EQ(port, udp.LocalPort());
    EXPECT_EQ("127.0.0.1", udp.LocalIP());
    udp.CloseSck();
    EXPECT_EQ(SockState::Closed, udp.State());
    // A port the caller asked for survives the close, whereas one picked by the system goes back
    // to 0, as in the test above.
    EXPECT_EQ(port, udp.LocalPort());
    EXPECT_EQ(-1, udp.SocketHandle());
    EXPECT_EQ(0, events);
}

TEST_F(SocketProperties, AnEmptyLocalIPBindsToTheLocalHostsFirstAddress) {
    const std::string local = tcp.LocalIP(); // Closed: looked up at every read
    udp.Bind(std::nullopt, Variant(std::string()));
    EXPECT_EQ(local, udp.LocalIP());
    EXPECT_FALSE(udp.LocalHostName().empty());
}

TEST_F(SocketProperties, BindRefusesBadArgumentsAndABusyPort) {
    struct Case {
        const char* name;
        OptArg port;
        OptArg ip;
        int32_t number;
        const char* description;
    };
    // Must stay alive through the loop, because it holds the port that the last case tries to
    // take.
    RawSocket busy = RawSocket::udp();
    const Case cases[] = {
        {"port 70000", Variant(int32_t(70000)), std::nullopt, 40014, kRange},
        {"port text", Variant(std::string("http")), std::nullopt, 40018, "Unsupported variant type."},
        {"port date", Variant(DateTime::fromCivil(2024, 1, 1)), std::nullopt, 40018,
         "Unsupported variant type."},
        {"address", std::nullopt, Variant(std::string("no-such-host.invalid")), 40014, "Invalid argument"},
        {"busy", Variant(int32_t(busy.port)), Variant(std::string("127.0.0.1")), 10048,
         "Address already in use."},
    };
    for (const Case& c : cases) {
        // A new object for every case keeps one failed Bind from changing the state in which the
        // next one starts.
        CSocketCore s;
        s.setProtocol(SockProtocol::Udp);
        AppError e = errorOf([&] { s.Bind(c.port, c.ip); });
        EXPECT_EQ(c.number, e.number()) << c.name;
        EXPECT_EQ(c.description, e.description()) << c.name;
        EXPECT_EQ("CSocketCore.BindInternal", e.source()) << c.name;
        EXPECT_NE(SockState::Open, s.State()) << c.name;
    }
}

TEST_F(SocketProperties, CloseSckWithoutASocketDoesNothing) {
    udp.CloseSck();
    EXPECT_EQ(SockState::Closed, udp.State());
    EXPECT_FALSE(cv::net::modSocketCore::notifyWindowExists());
}

TEST_F(SocketProperties, ANotificationWithAnErrorFailsTheObjectWithOneErrorEvent) {
    udp.Bind();
    std::vector<std::string> seen;
    udp.events.Error = [&](SocketErrorArgs& e) {
        seen.push_back(std::to_string(e.number) + " " + e.description + " " + e.source);
        EXPECT_TRUE(e.cancelDisplay);
        EXPECT_EQ(0, e.sCode);
        EXPECT_EQ("", e.helpFile);
        EXPECT_EQ(0, e.helpContext);
    };
    // Delivering the message by hand makes a healthy socket fail with 10053 without any real
    // network fault.
    modSocketCore::deliverMessage(modSocketCore::SocketEventMessage, udp.SocketHandle(),
                                  modSocketCore::makeSocketLParam(platform::kFdWrite, 10053));
    EXPECT_EQ((std::vector<std::string>{"10053 Software caused connection abort. CSocketCore.PostSocket"}),
              seen);
    EXPECT_EQ(SockState::Failed, udp.State());
    EXPECT_TRUE(boxes.empty());
    // Failed: a send binds again, which the system refuses.
    udp.setRemoteHost("127.0.0.1");
    udp.setRemotePort(9);
    AppError e = errorOf([&] { udp.SendData(std::string("x")); });
    EXPECT_EQ("CSocketCore.BindInternal", e.source());
    // Reading is turned down for the state itself, while the send above got as far as binding.
    EXPECT_EQ(40006, errorOf([&] {
                         Variant v;
                         udp.GetData(v);
                     }).number());
}

TEST_F(SocketProperties, AnErrorHandlerThatClearsCancelDisplayGetsTheTablesTextInABox) {
    udp.Bind();
    udp.events.Error = [&](SocketErrorArgs& e) {
        // The new description has no effect on the box, whose text still comes from the table
        // entry for 10061; clearing cancelDisplay is what makes the box appear.
        e.description = "changed by the handler";
        e.cancelDisplay = false;
    };
    modSocketCore::deliverMessage(modSocketCore::SocketEventMessage, udp.SocketHandle(),
                                  modSocketCore::makeSocketLParam(platform::kFdRead, 10061));
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Connection refused.", boxes[0].text);
    EXPECT_EQ("CSocketCore.PostSocket", boxes[0].title);
    EXPECT_EQ(platform::MsgButtons::Ok, boxes[0].buttons);
}

TEST_F(SocketProperties, AHandlerMayDestroyItsSocketObject) {
    auto doomed = std::make_unique<CSocketCore>();
    doomed->setProtocol(SockProtocol::Udp);
    doomed->Bind();
    const uint16_t port = static_cast<uint16_t>(doomed->LocalPort());
    // The reset destroys the object, and with it the handler that is still running, so the code
    // that raised the event must not touch the object's members once the handler returns.
    doomed->events.DataArrival = [&](int32_t) { doomed.reset(); };
    RawSocket peer = RawSocket::udp();
    peer.sendTo(port, "bye");
    ASSERT_TRUE(pumpUntil([&] { return doomed == nullptr; }));
    EXPECT_EQ(0, modSocketCore::objectCount() - 2); // only the fixture's two remain
}
