// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestSupport.h"

using namespace cv;
using namespace cv::net;
using cv::test::errorOf;
using cv::test::RawSocket;

namespace {
// Tests the Socket control through its public members, with the shared socket service behind it
// and real loopback traffic. The first tests cover properties: when they may be set, and how they
// pass through a PropertyBag. The later ones cover events, the service shared between controls,
// and cleaning up when controls end. The fixture supplies the virtual loop and the list of
// recorded message boxes that the event and clean-up tests read.
class SocketControl : public cv::test::NetTest {};
} // namespace

TEST_F(SocketControl, ProtocolIsSetWhileClosedAndRefusedAfterBind) {
    Socket ws;
    ws.setProtocol(SockProtocol::Udp);
    EXPECT_EQ(SockProtocol::Udp, ws.Protocol());
    ws.Bind();
    // Sets the value the property already has: the refusal depends on the state after Bind, not on
    // whether anything would change.
    AppError e = errorOf([&] { ws.setProtocol(SockProtocol::Udp); });
    EXPECT_EQ(40020, e.number());
    EXPECT_EQ("Invalid operation at current state", e.description());
    EXPECT_EQ("CSocketCore.Protocol", e.source());
}

TEST_F(SocketControl, AControlWithDefaultsStoresNoKeysAndLoadsDefaults) {
    PropertyBag bag;
    Socket saved;
    saved.WriteProperties(bag);
    // A value equal to its default is not written, so the load below has to supply all the
    // defaults itself.
    EXPECT_EQ(0u, bag.size());
    Socket loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(0, loaded.LocalPort());
    EXPECT_EQ(SockProtocol::Tcp, loaded.Protocol());
    EXPECT_EQ("", loaded.RemoteHost());
    EXPECT_EQ(0, loaded.RemotePort());
    EXPECT_EQ("", loaded.Tag());
}

TEST_F(SocketControl, SavedPropertiesComeBackBeforeAnyMethodIsCalled) {
    PropertyBag bag;
    {
        // The inner block ends this control before the load, so the values can reach the second
        // one through the bag alone.
        Socket saved;
        saved.setProtocol(SockProtocol::Udp);
        saved.setRemotePort(25002);
        saved.setRemoteHost("localhost");
        saved.setLocalPort(4321);
        saved.setTag("ws");
        saved.WriteProperties(bag);
    }
    EXPECT_EQ(5u, bag.size());
    // The protocol is stored as a plain 32-bit number, so changing the numbers of SockProtocol
    // would change the meaning of saved bags.
    EXPECT_EQ(Variant(int32_t(1)), bag.readProperty("Protocol", Variant()));
    Socket loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(SockProtocol::Udp, loaded.Protocol());
    EXPECT_EQ(25002, loaded.RemotePort());
    EXPECT_EQ("localhost", loaded.RemoteHost());
    EXPECT_EQ(4321, loaded.LocalPort());
    EXPECT_EQ("ws", loaded.Tag());
    EXPECT_EQ(SockState::Closed, loaded.State());
}

TEST_F(SocketControl, ASavedPortOutOfRangeFailsTheLoad) {
    PropertyBag bag;
    // 70000 is above 65535, the highest port. It differs from the default given as the third
    // argument, so it is really stored.
    bag.writeProperty("LocalPort", Variant(int32_t(70000)), Variant(int32_t(0)));
    Socket loaded;
    AppError e = errorOf([&] { loaded.ReadProperties(bag); });
    EXPECT_EQ(40014, e.number());
    EXPECT_EQ("CSocketCore.LocalPort", e.source());
}

TEST_F(SocketControl, EventsPassThroughWithCancelDisplayByReference) {
    Socket ws;
    ws.setProtocol(SockProtocol::Udp);
    ws.Bind();
    std::vector<std::string> seen;
    ws.events.DataArrival = [&](int32_t n) {
        seen.push_back("DataArrival " + std::to_string(n));
        Variant v{std::string()};
        // Takes the four bytes out from inside the handler, so the control must allow calls back
        // into it while it raises an event.
        ws.GetData(v);
    };
    ws.events.Error = [&](SocketErrorArgs& e) {
        seen.push_back("Error " + std::to_string(e.number) + " " + e.source);
        e.cancelDisplay = false;
    };
    RawSocket peer = RawSocket::udp();
    peer.sendTo(static_cast<uint16_t>(ws.LocalPort()), "1234");
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    // Hands the service a read notification with an error number in it, as if the network had
    // failed, so the error path runs without a real failure.
    modSocketCore::deliverMessage(modSocketCore::SocketEventMessage, ws.SocketHandle(),
                                  modSocketCore::makeSocketLParam(platform::kFdRead, 10054));
    EXPECT_EQ((std::vector<std::string>{"DataArrival 4", "Error 10054 CSocketCore.PostSocket"}), seen);
    ASSERT_EQ(1u, boxes.size()); // the handler's False reached the socket object
    EXPECT_EQ("Connection reset by peer.", boxes[0].text);
}

TEST_F(SocketControl, TwoControlsHaveTheirOwnObjectsAndShareOneService) {
    // The count of starts runs on through the whole process, so it is compared with its value
    // before these controls. Two controls add a single start.
    const int starts = modSocketCore::libraryStarts();
    Socket a, b;
    EXPECT_NE(&a.core(), &b.core());
    EXPECT_EQ(2, modSocketCore::objectCount());
    EXPECT_EQ(starts + 1, modSocketCore::libraryStarts());
    a.setProtocol(SockProtocol::Udp);
    b.setProtocol(SockProtocol::Udp);
    a.Bind();
    b.Bind();
    EXPECT_NE(a.SocketHandle(), b.SocketHandle());
    EXPECT_EQ(2u, modSocketCore::socketRegistryKeys().size());
}

TEST_F(SocketControl, TenThousandCreateBindCloseCyclesLeaveNoDescriptorBehind) {
    {
        // The first cycle may make lasting things (the look-up worker is not
        // among them, but be fair to whatever the platform sets up once).
        Socket warm;
        warm.setProtocol(SockProtocol::Udp);
        warm.Bind();
    }
    // Taken after the warm-up control has ended, so its own descriptor is not in the count.
    const int before = cv::test::openDescriptorCount();
    for (int i = 0; i < 10000; ++i) {
        Socket ws;
        ws.setProtocol(SockProtocol::Udp);
        ws.Bind();
        ws.CloseSck();
        ws.Bind(); // and once more without CloseSck: the control's end closes it
    }
    // A single descriptor lost per cycle would show here as 10000 more.
    EXPECT_EQ(before, cv::test::openDescriptorCount());
    EXPECT_EQ(0, modSocketCore::objectCount());
    // The registry itself has to go with the last control, not just its entries, and the loop must
    // be left watching no descriptor.
    EXPECT_FALSE(modSocketCore::socketRegistryExists());
    EXPECT_EQ(0u, loop.watchCount());
}
