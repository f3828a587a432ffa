// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestSupport.h"

#include "base/Cp1251.h"

using namespace cv;
using namespace cv::net;
using cv::test::errorOf;
using cv::test::RawSocket;

namespace {

// A UDP socket control as the temperature client uses it: Protocol 1, Bind()
// with no arguments, a peer on loopback that it sends to.
class UdpSocket : public cv::test::NetTest {
protected:
    // The members are built before this body runs, so peer already has its port when it is read
    // here. The protocol is set ahead of Bind(), which then opens a UDP socket on a port that the
    // tests ask for through wsPort().
    UdpSocket() {
        ws.setProtocol(SockProtocol::Udp);
        ws.Bind();
        ws.setRemoteHost("127.0.0.1");
        ws.setRemotePort(peer.port);
        // The size is recorded before onData runs, so a handler already finds its own arrival
        // counted in arrivals. The test guards the call because calling an empty std::function
        // throws.
        ws.events.DataArrival = [this](int32_t n) {
            arrivals.push_back(n);
            if (onData) onData(n);
        };
        // Both send events count into one number, so a zero in sendEvents means that neither was
        // raised.
        ws.events.SendProgress = [this](int32_t, int32_t) { ++sendEvents; };
        ws.events.SendComplete = [this] { ++sendEvents; };
        ws.events.Error = [this](SocketErrorArgs& e) { errors.push_back(e.number); };
    }

    uint16_t wsPort() const { return static_cast<uint16_t>(ws.LocalPort()); }
    // Counts from the start of the test, not from the last wait: waitArrivals(2) after
    // waitArrivals(1) waits for one more. More than n also passes, so tests that need an exact
    // number compare arrivals afterwards.
    bool waitArrivals(size_t n) {
        return pumpUntil([&] { return arrivals.size() >= n; });
    }

    RawSocket peer = RawSocket::udp();
    Socket ws;
    std::vector<int32_t> arrivals;
    std::vector<int16_t> errors;
    std::function<void(int32_t)> onData;
    int sendEvents = 0;
};

} // namespace

TEST_F(UdpSocket, EachSendDataIsOneDatagramAndRaisesNoSendEvents) {
    // All three texts are sent before the peer reads. Were they joined in a buffer, the first read
    // would return more than its 20 characters.
    ws.SendData(std::string("tx0123456789abcdefgh")); // 20 characters
    ws.SendData(std::string("second"));
    ws.SendData(std::string("third"));
    EXPECT_EQ("tx0123456789abcdefgh", peer.recvDatagram().value_or("<none>"));
    EXPECT_EQ("second", peer.recvDatagram().value_or("<none>"));
    EXPECT_EQ("third", peer.recvDatagram().value_or("<none>"));
    EXPECT_FALSE(peer.recvDatagram(20).has_value());
    // The loop gets its turn before the counter is read, since an event still waiting there would
    // go unnoticed.
    loop.advance(0);
    EXPECT_EQ(0, sendEvents);
    EXPECT_EQ(SockState::Open, ws.State());
}

// Both the text and the byte form are tried. UDP can carry a datagram of zero length, so the check
// is that none came at all, not that an empty one did.
TEST_F(UdpSocket, AnEmptyTextSendsNothingAndRaisesNothing) {
    ws.SendData(std::string());
    ws.SendData(Bytes());
    loop.advance(0);
    EXPECT_FALSE(peer.recvDatagram(20).has_value());
    EXPECT_EQ(0, sendEvents);
    EXPECT_TRUE(errors.empty());
}

TEST_F(UdpSocket, ADatagramArrivesWithItsSizeAndNamesItsSender) {
    std::string got;
    // The Variant starts as a string so that the datagram comes back as text; an empty Variant
    // would get bytes. The read has to happen inside the handler, because a datagram left unread
    // is dropped when it returns.
    onData = [&](int32_t) {
        Variant text{std::string()};
        ws.GetData(text);
        got = text.get<std::string>();
    };
    peer.sendTo(wsPort(), "+12.5 hello!");
    ASSERT_TRUE(waitArrivals(1));
    EXPECT_EQ((std::vector<int32_t>{12}), arrivals);
    EXPECT_EQ("+12.5 hello!", got);
    EXPECT_EQ("127.0.0.1", ws.RemoteHostIP());
    EXPECT_EQ(peer.port, ws.RemotePort());
}

TEST_F(UdpSocket, TextCrossesTheWireInCodePage1251) {
    std::string got;
    onData = [&](int32_t) {
        Variant text{std::string()};
        ws.GetData(text);
        got = text.get<std::string>();
    };
    // The six letters take 12 bytes in the program's UTF-8 and 6 on the wire. The raw peer does no
    // conversion, so it shows the wire bytes; the second half sends code page bytes the other way
    // and expects UTF-8 back.
    ws.SendData(std::string("Погода"));
    EXPECT_EQ(toCp1251("Погода"), peer.recvDatagram().value_or(""));
    peer.sendTo(wsPort(), toCp1251("Мороз -5"));
    ASSERT_TRUE(waitArrivals(1));
    EXPECT_EQ("Мороз -5", got);
}

TEST_F(UdpSocket, MaxLenShorterThanTheDatagramGivesItsFirstBytesAndRaisesMessageTooLong) {
    std::string got;
    std::optional<AppError> error;
    onData = [&](int32_t) {
        Variant text{std::string()};
        int32_t maxLen = 5;
        // GetData both fills the variable and throws. The exception is caught here so that the
        // text can be read afterwards: 5 of the 12 bytes are there although the call failed.
        try {
            ws.GetData(text, std::nullopt, &maxLen);
        } catch (const AppError& e) {
            error = e;
        }
        got = text.get<std::string>();
    };
    peer.sendTo(wsPort(), "abcdefghijkl");
    ASSERT_TRUE(waitArrivals(1));
    EXPECT_EQ("abcde", got);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(10040, error->number());
    EXPECT_EQ("Message too long.", error->description());
    EXPECT_EQ("CSocketCore.RecvData", error->source());
    // The other seven bytes went with the datagram.
    loop.advance(0);
    EXPECT_EQ(0, ws.BytesReceived());
    // The cut-off rest is not announced as a second arrival.
    EXPECT_EQ(1u, arrivals.size());
}

TEST_F(UdpSocket, MaxLenZeroDropsTheDatagramAndRaisesMessageTooLong) {
    std::optional<AppError> error;
    onData = [&](int32_t) {
        // The old text shows that the variable is overwritten, not left alone. A limit of zero is
        // a real limit, unlike leaving the argument out, which takes the whole datagram.
        Variant text{std::string("old")};
        int32_t maxLen = 0;
        try {
            ws.GetData(text, std::nullopt, &maxLen);
        } catch (const AppError& e) {
            error = e;
        }
        EXPECT_EQ("", text.get<std::string>());
    };
    peer.sendTo(wsPort(), "first");
    peer.sendTo(wsPort(), "second");
    ASSERT_TRUE(waitArrivals(2));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(10040, error->number());
    // Each notification took exactly its own datagram.
    EXPECT_EQ((std::vector<int32_t>{5, 6}), arrivals);
}

TEST_F(UdpSocket, AnEmptyRemoteHostRaisesAddressFamilyAndQueuesNothing) {
    ws.setRemoteHost("");
    AppError e = errorOf([&] { ws.SendData(std::string("tx")); });
    EXPECT_EQ(10047, e.number());
    EXPECT_EQ("Address family not supported by protocol family.", e.description());
    EXPECT_EQ("CSocketCore.SendBufferedDataUDP", e.source());
    // The refused text must not stay in the send buffer. If it did, the next send would reach the
    // peer as "txnext".
    EXPECT_EQ(0u, ws.core().pendingSendBytes());
    // The next send goes out on its own, with nothing left over from before.
    ws.setRemoteHost("127.0.0.1");
    ws.SendData(std::string("next"));
    EXPECT_EQ("next", peer.recvDatagram().value_or(""));
}

TEST_F(UdpSocket, AHostNameThatDoesNotResolveRaisesInvalidArgument) {
    // The top-level name .invalid is reserved and never resolves. The error comes from the same
    // place as for an empty host but with another number, so callers can tell the two apart.
    ws.setRemoteHost("no-such-host.invalid");
    AppError e = errorOf([&] { ws.SendData(std::string("tx")); });
    EXPECT_EQ(40014, e.number());
    EXPECT_EQ("Invalid argument", e.description());
    EXPECT_EQ("CSocketCore.SendBufferedDataUDP", e.source());
    EXPECT_EQ(0u, ws.core().pendingSendBytes());
}

TEST_F(UdpSocket, DatagramsGoToLocalhostByName) {
    ws.setRemoteHost("localhost");
    ws.SendData(std::string("by name"));
    EXPECT_EQ("by name", peer.recvDatagram().value_or(""));
}

TEST_F(UdpSocket, AHandlerThatReadsNothingLosesOnlyThatDatagram) {
    int calls = 0;
    std::string second;
    onData = [&](int32_t) {
        // Only the second call reads. Both texts are 7 bytes long, so the sizes alone could not
        // tell them apart; the text in second shows that the unread datagram was not handed out in
        // place of the new one.
        if (++calls == 2) {
            Variant text{std::string()};
            ws.GetData(text);
            second = text.get<std::string>();
        }
    };
    peer.sendTo(wsPort(), "ignored");
    ASSERT_TRUE(waitArrivals(1));
    peer.sendTo(wsPort(), "read me");
    ASSERT_TRUE(waitArrivals(2));
    EXPECT_EQ((std::vector<int32_t>{7, 7}), arrivals);
    EXPECT_EQ("read me", second);
}

// The read notification used to drop one more datagram after its handler had
// read one, so a datagram queued behind it was lost unseen.
TEST_F(UdpSocket, AHandlerThatReadsItsDatagramDoesNotLoseTheNextOneQueuedBehindIt) {
    std::vector<std::string> got;
    onData = [&](int32_t) {
        Variant text{std::string()};
        ws.GetData(text);
        got.push_back(text.get<std::string>());
    };
    // Three datagrams wait before the loop looks at the socket.
    peer.sendTo(wsPort(), "one");
    peer.sendTo(wsPort(), "two");
    peer.sendTo(wsPort(), "three");
    // All three are queued before this wait runs the loop. An extra drop after reading "one" would
    // take "two" with it, and the third arrival would never come.
    ASSERT_TRUE(waitArrivals(3));
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), got);
    EXPECT_EQ((std::vector<int32_t>{3, 3, 5}), arrivals);
}

TEST_F(UdpSocket, GetDataWithoutAKindGivesTheBytesAndTypedReadsTakeTheirSize) {
    std::vector<Variant> got;
    onData = [&](int32_t) {
        Variant v;
        // Works because the fixture counts the arrival before calling onData: 1 here means the
        // first datagram, which is read with no type given.
        if (arrivals.size() == 1)
            ws.GetData(v);
        else
            ws.GetData(v, Variant(int32_t(5))); // a 64-bit float
        got.push_back(v);
    };
    // The length is given because the text begins with a zero byte; without it the string would
    // end there and be empty. The 0xFF must come back unchanged, with no code page applied.
    peer.sendTo(wsPort(), std::string("\x00\x01\xFF", 3));
    ASSERT_TRUE(waitArrivals(1));
    double d = -2.75;
    // The eight bytes are the number as this machine holds it in memory, and the typed read turns
    // them back into -2.75.
    std::string eight(reinterpret_cast<const char*>(&d), 8);
    peer.sendTo(wsPort(), eight);
    ASSERT_TRUE(waitArrivals(2));
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(Variant(Bytes{0x00, 0x01, 0xFF}), got[0]);
    EXPECT_EQ(Variant(-2.75), got[1]);
}

TEST_F(UdpSocket, PeekDataLeavesTheDatagramForGetData) {
    std::string peeked1, peeked2, taken;
    onData = [&](int32_t) {
        Variant a{std::string()}, b{std::string()}, c{std::string()};
        // Two peeks in a row show that peeking takes nothing away, and the single arrival at the
        // end shows that it does not announce the datagram again.
        ws.PeekData(a);
        ws.PeekData(b);
        ws.GetData(c);
        peeked1 = a.get<std::string>();
        peeked2 = b.get<std::string>();
        taken = c.get<std::string>();
    };
    peer.sendTo(wsPort(), "peek");
    ASSERT_TRUE(waitArrivals(1));
    EXPECT_EQ("peek", peeked1);
    EXPECT_EQ("peek", peeked2);
    EXPECT_EQ("peek", taken);
    EXPECT_EQ(1u, arrivals.size());
}

TEST_F(UdpSocket, GetDataOutsideOpenRaisesWrongState) {
    // Closing leaves the Open state, and both reads then throw. The error source carries the name
    // of the method that was called, which is what tells the two failures apart.
    ws.CloseSck();
    Variant v;
    AppError e = errorOf([&] { ws.GetData(v); });
    EXPECT_EQ(40006, e.number());
    EXPECT_EQ("Wrong protocol or connection state for the requested transaction or request", e.description());
    EXPECT_EQ("CSocketCore.GetData", e.source());
    AppError p = errorOf([&] { ws.PeekData(v); });
    EXPECT_EQ("CSocketCore.PeekData", p.source());
}

TEST_F(UdpSocket, AnErrorHandlerCanCloseAndBindAfreshAndTheSocketWorksAgain) {
    // Replaces the fixture's handler, so it has to record the number itself. The state is already
    // Failed when the handler runs; closing comes before Bind() so that the socket is opened
    // afresh from inside its own event.
    ws.events.Error = [&](SocketErrorArgs& e) {
        errors.push_back(e.number);
        EXPECT_EQ(SockState::Failed, ws.State());
        EXPECT_TRUE(e.cancelDisplay);
        e.cancelDisplay = true; // as the temperature client does: no message box
        ws.CloseSck();
        ws.Bind();
    };
    std::string got;
    onData = [&](int32_t) {
        Variant text{std::string()};
        ws.GetData(text);
        got = text.get<std::string>();
    };
    // The failure is handed in as a socket message, a read event carrying error 10054, Winsock's
    // connection reset. It is handled during this call, so the results are checked without running
    // the loop.
    modSocketCore::deliverMessage(modSocketCore::SocketEventMessage, ws.SocketHandle(),
                                  modSocketCore::makeSocketLParam(platform::kFdRead, 10054));
    EXPECT_EQ((std::vector<int16_t>{10054}), errors);
    EXPECT_EQ(SockState::Open, ws.State());
    EXPECT_TRUE(boxes.empty());
    // The port is asked for again here, because the new Bind() may have been given a different
    // one.
    peer.sendTo(wsPort(), "again");
    ASSERT_TRUE(waitArrivals(1));
    EXPECT_EQ("again", got);
}

TEST_F(UdpSocket, SendsOutsideLoopbackAreRecordedByTheGuardAndNeverSent) {
    ws.setRemoteHost("192.168.0.5");
    ws.setRemotePort(25002);
    // The caller notices nothing: no exception, no Error event, and the socket stays Open. Only
    // the guard's record shows the address, port and bytes that would have gone out.
    ws.SendData(std::string("tx42"));
    loop.advance(0);
    auto attempts = platform::guardedAttempts();
    ASSERT_EQ(1u, attempts.size());
    EXPECT_EQ(platform::GuardedAttempt::Send, attempts[0].kind);
    EXPECT_EQ("192.168.0.5", attempts[0].address);
    EXPECT_EQ(25002, attempts[0].port);
    EXPECT_EQ((Bytes{'t', 'x', '4', '2'}), attempts[0].data);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(SockState::Open, ws.State());
}

TEST_F(UdpSocket, ConnectOnUdpOnlyBindsAndSendsNothing) {
    Socket u;
    u.setProtocol(SockProtocol::Udp);
    // The address lies outside loopback on purpose, so anything sent there would appear among the
    // guarded attempts. Connect only opens the socket and keeps the peer's host and port.
    u.Connect(std::string("192.168.0.5"), Variant(int32_t(25002)));
    EXPECT_EQ(SockState::Open, u.State());
    EXPECT_EQ("192.168.0.5", u.RemoteHost());
    EXPECT_EQ(25002, u.RemotePort());
    loop.advance(0);
    EXPECT_TRUE(platform::guardedAttempts().empty());
}
