// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestSupport.h"

#include "platform/sockets/HostLookup.h"

#include <numeric>
#include <sys/socket.h>

using namespace cv;
using namespace cv::net;
using cv::test::errorOf;
using cv::test::RawSocket;

namespace {

// Records every event of a socket object, in order, as short texts.
struct EventLog {
    // One text per event with its numbers, such as "DataArrival 10", so a test can compare a whole
    // sequence at once and catch extra or misplaced events.
    std::vector<std::string> entries;
    std::vector<SocketErrorArgs> errorsSeen;
    // Grows in step with errorNumbers: the same index in both belongs to the same Error event.
    std::vector<std::string> errorSources;
    std::vector<int16_t> errorNumbers;

    // The handlers keep a pointer to this log, so it must stay at its address while events can
    // still arrive. A test that needs its own handler for one event assigns it after attach and
    // leaves the others recording.
    void attach(SocketEvents& e) {
        e.CloseSck = [this] { entries.push_back("CloseSck"); };
        e.Connect = [this] { entries.push_back("Connect"); };
        e.ConnectionRequest = [this](int32_t id) {
            entries.push_back("ConnectionRequest " + std::to_string(id));
        };
        e.DataArrival = [this](int32_t n) { entries.push_back("DataArrival " + std::to_string(n)); };
        e.Error = [this](SocketErrorArgs& a) {
            entries.push_back("Error " + std::to_string(a.number));
            errorNumbers.push_back(a.number);
            errorSources.push_back(a.source);
        };
        e.SendComplete = [this] { entries.push_back("SendComplete"); };
        e.SendProgress = [this](int32_t s, int32_t r) {
            entries.push_back("SendProgress " + std::to_string(s) + " " + std::to_string(r));
        };
    }
    // Matches the start of an entry only, so "DataArrival" counts "DataArrival 10" and
    // "DataArrival 15" alike. Take care with "Connect", which would also count "ConnectionRequest
    // 5".
    size_t count(const std::string& prefix) const {
        return std::count_if(entries.begin(), entries.end(),
                             [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }
};

// Sets one CSocketCore client against plain system sockets, so the far end does not depend on the
// code under test. The log is attached in the constructor, which is why "Connect" is the first
// entry in tests that use connectClient.
class TcpSocket : public cv::test::NetTest {
protected:
    TcpSocket() { log.attach(client.events); }

    // Connects `client` to `listener` and gives the server's end of the connection.
    RawSocket connectClient(const std::string& host = "127.0.0.1") {
        client.Connect(host, Variant(int32_t(listener.port)));
        RawSocket server = listener.accept();
        // The object learns of the finished connection from a loop event, so its state changes
        // only while the loop is pumped, even though accept has already returned.
        EXPECT_TRUE(pumpUntil([&] { return client.State() == SockState::Connected; }));
        return server;
    }

    RawSocket listener = RawSocket::tcpListener();
    CSocketCore client;
    EventLog log;
};

} // namespace

TEST_F(TcpSocket, ConnectByDottedAddressGoesThroughConnectingToConnected) {
    client.Connect(std::string("127.0.0.1"), Variant(int32_t(listener.port)));
    // A dotted address needs no look-up, so ResolvingHost is skipped.
    EXPECT_EQ(SockState::Connecting, client.State());
    RawSocket server = listener.accept();
    ASSERT_TRUE(pumpUntil([&] { return client.State() == SockState::Connected; }));
    // Gives work that is already due a chance to run, so that a stray second event would show up
    // in the log.
    loop.advance(0);
    EXPECT_EQ((std::vector<std::string>{"Connect"}), log.entries);
    EXPECT_EQ("127.0.0.1", client.RemoteHostIP());
    EXPECT_EQ(listener.port, client.RemotePort());
    EXPECT_NE(0, client.LocalPort());
}

TEST_F(TcpSocket, ConnectByNameResolvesWithoutBlockingAndRaisesOnlyConnect) {
    client.Connect(std::string("localhost"), Variant(std::string(std::to_string(listener.port))));
    // The look-up runs on the worker; the call has returned already.
    EXPECT_EQ(SockState::ResolvingHost, client.State());
    // Collects the states seen between pump steps. One step may pass through several states, so
    // the test checks just the first and the last.
    std::vector<SockState> seen{client.State()};
    ASSERT_TRUE(pumpUntil([&] {
        if (seen.back() != client.State()) seen.push_back(client.State());
        return client.State() == SockState::Connected;
    }));
    RawSocket server = listener.accept();
    loop.advance(0);
    EXPECT_EQ(SockState::ResolvingHost, seen.front());
    EXPECT_EQ(SockState::Connected, seen.back());
    EXPECT_EQ((std::vector<std::string>{"Connect"}), log.entries);
    EXPECT_EQ("127.0.0.1", client.RemoteHostIP());
    // Both forms mean that no look-up is routed: either the list is empty or its slot is free and
    // marked -1.
    EXPECT_TRUE(modSocketCore::lookupRouteSlots().empty() ||
                modSocketCore::lookupRouteSlots()[0].handle == -1);
    EXPECT_EQ(0u, platform::pendingHostLookups());
}

TEST_F(TcpSocket, ARefusedConnectGivesExactlyOneErrorFromPostSocket) {
    // Nothing listens on this port, so the loopback interface refuses the connection at once and
    // the failure arrives as an event, not as an exception from Connect.
    client.Connect(std::string("127.0.0.1"), Variant(int32_t(cv::test::unusedTcpPort())));
    ASSERT_TRUE(pumpUntil([&] { return client.State() == SockState::Failed; }));
    // Lets more time pass after the failure, so that a second report of the same error would be
    // caught.
    loop.advance(1000);
    EXPECT_EQ((std::vector<int16_t>{10061}), log.errorNumbers);
    EXPECT_EQ((std::vector<std::string>{"CSocketCore.PostSocket"}), log.errorSources);
    EXPECT_EQ(1u, log.entries.size());
    EXPECT_TRUE(boxes.empty()); // CancelDisplay stays True
}

TEST_F(TcpSocket, AnUnresolvableNameEndsInFailedWithHostNotFound) {
    client.Connect(std::string("no-such-host.invalid"), Variant(int32_t(80)));
    EXPECT_EQ(SockState::ResolvingHost, client.State());
    ASSERT_TRUE(pumpUntil([&] { return client.State() == SockState::Failed; }));
    EXPECT_EQ((std::vector<int16_t>{11001}), log.errorNumbers);
    // A failed look-up is reported from ConnectToIP, a refused connection from PostSocket, so the
    // source tells which step failed.
    EXPECT_EQ((std::vector<std::string>{"CSocketCore.ConnectToIP"}), log.errorSources);
    // Under the guard the name never went to a name server.
    auto attempts = platform::guardedAttempts();
    ASSERT_EQ(1u, attempts.size());
    EXPECT_EQ(platform::GuardedAttempt::Lookup, attempts[0].kind);
    EXPECT_EQ("no-such-host.invalid", attempts[0].address);
}

TEST_F(TcpSocket, CloseSckWhileResolvingCancelsTheLookupAndRaisesNothing) {
    client.Connect(std::string("localhost"), Variant(int32_t(listener.port)));
    ASSERT_EQ(SockState::ResolvingHost, client.State());
    client.CloseSck();
    EXPECT_EQ(SockState::Closed, client.State());
    // The request leaves the pending count within CloseSck itself, before the loop runs again.
    EXPECT_EQ(0u, platform::pendingHostLookups());
    // The worker's answer may still come; it is dropped.
    pumpUntil([] { return false; }, 100);
    loop.advance(1000);
    EXPECT_EQ(SockState::Closed, client.State());
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(TcpSocket, AConnectOutsideLoopbackIsHeldByTheGuardAndNeverCompletes) {
    client.Connect(std::string("192.168.0.5"), Variant(std::string("80")));
    // Moves the loop's clock far ahead, so a time-out that depends on it would have fired by now.
    loop.advance(60000);
    // A condition that is never true makes pumpUntil use up its limit, which turns the call into a
    // fixed stretch of pumping.
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(SockState::Connecting, client.State());
    EXPECT_TRUE(log.entries.empty());
    auto attempts = platform::guardedAttempts();
    ASSERT_EQ(1u, attempts.size());
    EXPECT_EQ(platform::GuardedAttempt::Connect, attempts[0].kind);
    EXPECT_EQ("192.168.0.5", attempts[0].address);
    EXPECT_EQ(80, attempts[0].port);
}

TEST_F(TcpSocket, ConnectChecksItsStateAndPort) {
    struct Case {
        const char* name;
        OptArg port;
        int32_t number;
    };
    // Numbers out of range give 40014, while values that cannot serve as a port number give 40018.
    // Text as such is allowed: the port goes in as digits in the look-up test above.
    const Case cases[] = {
        {"port 0", Variant(int32_t(0)), 40014},
        {"port 65536", Variant(int32_t(65536)), 40014},
        {"letters", Variant(std::string("http")), 40018},
        {"a date", Variant(DateTime::fromCivil(2024, 1, 1)), 40018},
    };
    for (const Case& c : cases) {
        CSocketCore s;
        // The address lies outside loopback, but the port is refused before any attempt, so the
        // object stays Closed.
        AppError e = errorOf([&] { s.Connect(std::string("10.0.0.1"), c.port); });
        EXPECT_EQ(c.number, e.number()) << c.name;
        EXPECT_EQ("CSocketCore.Connect", e.source()) << c.name;
        EXPECT_EQ(SockState::Closed, s.State()) << c.name;
    }
    RawSocket server = connectClient();
    AppError e = errorOf([&] { client.Connect(); });
    EXPECT_EQ(40020, e.number());
    EXPECT_EQ("Invalid operation at current state", e.description());
    // A connected TCP object keeps its destination fixed, unlike a UDP object, which takes a new
    // one while open.
    EXPECT_EQ(40020, errorOf([&] { client.setRemoteHost("other"); }).number());
    EXPECT_EQ(40020, errorOf([&] { client.setRemotePort(1); }).number());
}

TEST_F(TcpSocket, DataArrivalCountsEverythingWaitingInTheBuffer) {
    RawSocket server = connectClient();
    server.send("0123456789");
    // Waiting here keeps the two sends apart. Sent back to back, they could arrive together and
    // raise a single event for 15 bytes.
    ASSERT_TRUE(pumpUntil([&] { return log.count("DataArrival") == 1; }));
    server.send("abcde");
    ASSERT_TRUE(pumpUntil([&] { return log.count("DataArrival") == 2; }));
    // The figure is the total waiting, not the newly arrived part: 10 bytes, then 10 + 5 = 15, as
    // nothing was read in between.
    EXPECT_EQ((std::vector<std::string>{"Connect", "DataArrival 10", "DataArrival 15"}), log.entries);
    // The kind already in the variable chooses the kind of read, so an empty string asks for text.
    Variant text{std::string()};
    client.GetData(text);
    EXPECT_EQ("0123456789abcde", text.get<std::string>());
    EXPECT_EQ(0, client.BytesReceived());
}

TEST_F(TcpSocket, TypedReadsTakeTheirSizeOrNothing) {
    RawSocket server = connectClient();
    server.send("abc");
    ASSERT_TRUE(pumpUntil([&] { return client.BytesReceived() == 3; }));
    // A 32-bit number needs four bytes. With three waiting, GetData leaves both the variable and
    // the buffer untouched and raises no error.
    Variant number{int32_t(77)};
    client.GetData(number);
    EXPECT_EQ(Variant(int32_t(77)), number); // three bytes are not enough
    EXPECT_EQ(3, client.BytesReceived());
    server.send("def");
    ASSERT_TRUE(pumpUntil([&] { return client.BytesReceived() == 6; }));
    // Six bytes wait now. The read takes 61 62 63 64, giving 0x64636261, and leaves "ef".
    client.GetData(number);
    EXPECT_EQ(Variant(int32_t(0x64636261)), number); // "abcd", little-endian
    EXPECT_EQ(2, client.BytesReceived());

    // Empty variables ask for no particular kind and receive plain bytes. Peeking twice gives the
    // same two bytes because nothing is removed.
    Variant peek1, peek2, all;
    client.PeekData(peek1);
    client.PeekData(peek2);
    EXPECT_EQ(Variant(Bytes{'e', 'f'}), peek1);
    EXPECT_EQ(peek1, peek2);
    Variant textLen{std::string("everything")};
    Variant text{std::string()};
    client.GetData(text, std::nullopt, &textLen); // a maxLen that is not a number
    EXPECT_EQ("ef", text.get<std::string>());
    // The length argument also carries a result: the text in it was ignored as a limit and
    // replaced by the number of bytes read.
    EXPECT_EQ(Variant(int32_t(2)), textLen);
    EXPECT_EQ(0, client.BytesReceived());

    // A negative limit is a range error, 40014, and the kind 9 below is one that GetData cannot
    // read, 40018.
    Variant negative{int32_t(-1)};
    AppError e = errorOf([&] { client.GetData(all, std::nullopt, &negative); });
    EXPECT_EQ(40014, e.number());
    EXPECT_EQ("CSocketCore.GetData", e.source());
    EXPECT_EQ(40018, errorOf([&] { client.GetData(all, Variant(int32_t(9))); }).number());
}

TEST_F(TcpSocket, TypedValuesHaveTheirByteForms) {
    RawSocket server = connectClient();
    struct Case {
        const char* name;
        Variant value;
        // Forms that contain a zero byte are built with their length, since a plain C string would
        // end there. The text literal is split after C6 because the digit 1 would otherwise be
        // taken as part of the hex escape.
        std::string bytes;
    };
    // Numbers go out low byte first: -2 is FFFE and is sent as FE FF. Currency is sent as its
    // 64-bit integer, 12345 = 0x3039, so 39 30 and six zeros. A date is a double counting days
    // from 30 December 1899, so noon on 1 January 1900 is 2.5. True takes two bytes, both FF, and
    // the Cyrillic letter takes one.
    const Case cases[] = {
        {"byte", Variant(uint8_t(0xAB)), "\xAB"},
        {"16-bit", Variant(int16_t(-2)), "\xFE\xFF"},
        {"32-bit", Variant(int32_t(0x01020304)), "\x04\x03\x02\x01"},
        {"single", Variant(1.5f), std::string("\x00\x00\xC0\x3F", 4)},
        {"double", Variant(1.5), std::string("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8)},
        {"currency", Variant(Currency{12345}), std::string("\x39\x30\x00\x00\x00\x00\x00\x00", 8)},
        {"date", Variant(DateTime::fromCivil(1900, 1, 1, 12)),
         std::string("\x00\x00\x00\x00\x00\x00\x04\x40", 8)},
        {"true", Variant(true), "\xFF\xFF"},
        {"false", Variant(false), std::string("\x00\x00", 2)},
        {"text", Variant(std::string("Ж1")),
         "\xC6"
         "1"},
        {"bytes", Variant(Bytes{0, 1, 2}), std::string("\x00\x01\x02", 3)},
    };
    for (const Case& c : cases) {
        client.SendData(c.value);
        std::string got;
        // A stream may hand over the bytes in parts, so they are gathered until enough have come.
        // The result of the wait is not checked, because a shortfall shows in the comparison
        // below.
        pumpUntil([&] {
            got += server.recvAvailable();
            return got.size() >= c.bytes.size();
        });
        EXPECT_EQ(c.bytes, got) << c.name;
        // And back: the same bytes read into a variable of the same kind.
        server.send(c.bytes);
        ASSERT_TRUE(pumpUntil([&] { return client.BytesReceived() == static_cast<int32_t>(c.bytes.size()); }))
            << c.name;
        Variant back = c.value.kind() == VarKind::Text ? Variant(std::string()) : Variant();
        // The second argument names the wanted kind, which an empty variable cannot do; without it
        // the value would come back as plain bytes.
        client.GetData(back, Variant(static_cast<int32_t>(c.value.kind())));
        EXPECT_EQ(c.value, back) << c.name;
    }
    // An empty variable has no byte form to send.
    EXPECT_EQ(40018, errorOf([&] { client.SendData(Variant()); }).number());
}

TEST_F(TcpSocket, SendDataOutsideConnectedRaisesWrongState) {
    // There is no connection to send on, and the refusal comes straight from SendData. A UDP
    // object would try to bind itself instead, as SocketPropertiesTest.cpp shows.
    AppError e = errorOf([&] { client.SendData(std::string("x")); });
    EXPECT_EQ(40006, e.number());
    EXPECT_EQ("CSocketCore.SendData", e.source());
}

TEST_F(TcpSocket, ALargeSendGoesInPiecesAndReportsProgressUntilComplete) {
    // A small send buffer on every stream socket made from here on, and a
    // small receive buffer on the server, so that the system stops taking bytes.
    auto previous = platform::setSocketCreatedHook([](int s, int type) {
        // The hook is called for sockets of other types too, and those keep their buffer size.
        if (type == platform::kSockStream)
            platform::socketSetOption(s, platform::kSolSocket, platform::kSoSndBuf, 8192);
    });
    RawSocket small = RawSocket::tcpListener("127.0.0.1", 4096);
    std::vector<size_t> pieces;
    // Notes the length of each piece offered to the system, to be compared with the chunk size
    // later.
    auto previousObserver = platform::setSendObserver([&](int, size_t len, long) { pieces.push_back(len); });
    CSocketCore sender;
    EventLog events;
    events.attach(sender.events);
    sender.Connect(std::string("127.0.0.1"), Variant(int32_t(small.port)));
    RawSocket server = small.accept();
    ASSERT_TRUE(pumpUntil([&] { return sender.State() == SockState::Connected; }));

    Bytes payload(100000);
    // The term i / 251 keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
    // is 1. A lost, doubled or swapped block therefore shows up in the comparison.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7 + i / 251);
    sender.SendData(payload);
    // The system took part of it and then stopped.
    ASSERT_EQ(1u, events.count("SendProgress"));
    EXPECT_EQ(0u, events.count("SendComplete"));

    std::string received;
    ASSERT_TRUE(pumpUntil(
        [&] {
            // Reading inside the condition is what keeps the transfer going: it empties the small
            // receive buffer, so the system can take further bytes from the sender. Without it the
            // send would stall.
            received += server.recvAvailable();
            return events.count("SendComplete") == 1 && received.size() == payload.size();
        },
        10000));
    // Hook and observer are global to the platform layer, and the observer refers to the local
    // vector, so the earlier ones are put back before the test ends.
    platform::setSocketCreatedHook(std::move(previous));
    platform::setSendObserver(std::move(previousObserver));

    EXPECT_EQ(std::string(payload.begin(), payload.end()), received);
    for (size_t len : pieces)
        EXPECT_LE(len, static_cast<size_t>(sender.sendChunkSize()));
    // SendProgress a r ... SendProgress b 0, SendComplete: the figures add up.
    int64_t sent = 0;
    int64_t remaining = 100000;
    std::vector<std::string> progress(events.entries.begin() + 1, events.entries.end()); // after Connect
    // At least two progress reports and the completion: the first send took part of the data, so
    // at least one more had to follow.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ("SendComplete", progress.back());
    for (size_t i = 0; i + 1 < progress.size(); ++i) {
        int32_t s = 0, r = 0;
        ASSERT_EQ(2, std::sscanf(progress[i].c_str(), "SendProgress %d %d", &s, &r)) << progress[i];
        sent += s;
        // Each report gives the bytes just sent and those left. After 100000, a report of 30000
        // sent must show 70000 left, and the last one must end at 0.
        EXPECT_EQ(remaining - s, r);
        remaining = r;
    }
    EXPECT_EQ(100000, sent);
    EXPECT_EQ(0, remaining);
}

TEST_F(TcpSocket, TwoSendsWhileTheFirstWaitsGoOutInOrder) {
    auto previous = platform::setSocketCreatedHook([](int s, int type) {
        if (type == platform::kSockStream)
            platform::socketSetOption(s, platform::kSolSocket, platform::kSoSndBuf, 8192);
    });
    RawSocket small = RawSocket::tcpListener("127.0.0.1", 4096);
    CSocketCore sender;
    sender.Connect(std::string("127.0.0.1"), Variant(int32_t(small.port)));
    RawSocket server = small.accept();
    ASSERT_TRUE(pumpUntil([&] { return sender.State() == SockState::Connected; }));
    platform::setSocketCreatedHook(std::move(previous));
    // Far more than the two small buffers can hold, so part of it has to wait in the object.
    std::string first(300000, 'a');
    sender.SendData(first);
    // Makes sure the situation under test exists: had the first text gone out whole, the second
    // send would not meet a waiting one.
    ASSERT_GT(sender.pendingSendBytes(), 0u);
    sender.SendData(std::string("tail"));
    std::string received;
    ASSERT_TRUE(pumpUntil(
        [&] {
            received += server.recvAvailable();
            // The 4 is the length of "tail".
            return received.size() == first.size() + 4;
        },
        10000));
    EXPECT_EQ(first + "tail", received);
}

TEST_F(TcpSocket, APeerCloseGivesExactlyOneCloseSckAndClosingUntilTheUserCloses) {
    RawSocket server = connectClient();
    server.send("bye");
    // The close follows the data at once. The three bytes must still be announced before CloseSck
    // is raised, as the log check below demands.
    server.close();
    ASSERT_TRUE(pumpUntil([&] { return client.State() == SockState::Closing; }));
    loop.advance(1000);
    pumpUntil([] { return false; }, 30);
    EXPECT_EQ((std::vector<std::string>{"Connect", "DataArrival 3", "CloseSck"}), log.entries);
    EXPECT_EQ(SockState::Closing, client.State());
    Variant v;
    // In Closing, GetData is refused although the three bytes were never read; the user's CloseSck
    // then empties the buffer.
    EXPECT_EQ(40006, errorOf([&] { client.GetData(v); }).number());
    client.CloseSck();
    EXPECT_EQ(SockState::Closed, client.State());
    EXPECT_EQ(0, client.BytesReceived());
}

TEST_F(TcpSocket, AConnectionResetByThePeerIsReportedFromPostSocket) {
    RawSocket server = connectClient();
    // Unlike an orderly close, which leads to Closing, an abort ends in Failed with 10054.
    server.abort();
    ASSERT_TRUE(pumpUntil([&] { return client.State() == SockState::Failed; }));
    EXPECT_EQ((std::vector<int16_t>{10054}), log.errorNumbers);
    EXPECT_EQ((std::vector<std::string>{"CSocketCore.PostSocket"}), log.errorSources);
}

// ---- listening and accepting ----

namespace {

// Turns the roles round: here the CSocketCore listens and plain system sockets connect to it.
// Listen is called without a Bind, so the system picks the port, and it is read back for the
// peers.
class Listening : public cv::test::NetTest {
protected:
    Listening() {
        log.attach(server.events);
        server.Listen();
        port = static_cast<uint16_t>(server.LocalPort());
    }
    CSocketCore server;
    EventLog log;
    uint16_t port = 0;
};

} // namespace

TEST_F(Listening, ListenOnANewObjectBindsToAnyAddressAndAcceptsConnections) {
    EXPECT_EQ(SockState::Listening, server.State());
    EXPECT_EQ("0.0.0.0", server.LocalIP());
    EXPECT_NE(0, port);
    std::unique_ptr<CSocketCore> claimed;
    // Replaces the handler set by attach. The claim has to be made inside this handler, because a
    // connection still unclaimed when it returns is closed.
    server.events.ConnectionRequest = [&](int32_t id) {
        claimed = std::make_unique<CSocketCore>();
        claimed->Accept(id);
    };
    RawSocket peer = RawSocket::tcpClient(port);
    ASSERT_TRUE(pumpUntil([&] { return claimed != nullptr; }));
    EXPECT_EQ(SockState::Connected, claimed->State());
    EXPECT_EQ(peer.port, claimed->RemotePort());
    EXPECT_EQ("127.0.0.1", claimed->RemoteHostIP());
    // An accepted connection shares the listener's local port; the peer's own port is what tells
    // connections apart.
    EXPECT_EQ(port, claimed->LocalPort());
    claimed->SendData(std::string("welcome"));
    std::string got;
    pumpUntil([&] {
        got += peer.recvAvailable();
        return got == "welcome";
    });
    EXPECT_EQ("welcome", got);
    // A claimed connection leaves the registry of offered ones, which goes away when nothing is
    // left in it.
    EXPECT_FALSE(modSocketCore::acceptRegistryExists());
}

TEST_F(Listening, AnUnclaimedConnectionIsClosedAtOnceAndTheListenerKeepsItsPeerFields) {
    const std::string ipBefore = server.RemoteHostIP();
    std::string ipDuring;
    // -1 cannot be a port, so any other value shows that the handler has run.
    int32_t portDuring = -1;
    server.events.ConnectionRequest = [&](int32_t) {
        // During the event the listener's own peer fields describe the caller, and this is the
        // time to read them. Afterwards they return to their earlier values, here port 0.
        ipDuring = server.RemoteHostIP();
        portDuring = server.RemotePort();
    };
    RawSocket peer = RawSocket::tcpClient(port);
    ASSERT_TRUE(pumpUntil([&] { return portDuring != -1; }));
    EXPECT_EQ("127.0.0.1", ipDuring);
    EXPECT_EQ(peer.port, portDuring);
    EXPECT_EQ(ipBefore, server.RemoteHostIP());
    EXPECT_EQ(0, server.RemotePort());
    // The peer sees the end of the stream.
    char c;
    // recv gives 0 at the end of the stream and -1 while nothing has come yet, so the condition
    // goes on polling until the close arrives.
    EXPECT_TRUE(pumpUntil([&] { return ::recv(peer.fd, &c, 1, MSG_DONTWAIT) == 0; }));
    EXPECT_FALSE(modSocketCore::acceptRegistryExists());
    EXPECT_EQ(SockState::Listening, server.State());
}

TEST_F(Listening, AClaimTakesOverTheDataAndTheCloseThatArrivedInBetween) {
    std::unique_ptr<CSocketCore> claimed;
    EventLog claimedLog;
    // Declared ahead of the handler that uses it and connected further down. The handler runs only
    // when the loop is pumped, so the peer is connected by then.
    RawSocket peer;
    server.events.ConnectionRequest = [&](int32_t id) {
        // Before claiming, the peer sends and closes; the stand-by object
        // keeps what arrives.
        peer.send("early data");
        peer.close();
        auto standby = modSocketCore::TakeAccepted(id);
        ASSERT_TRUE(standby);
        EXPECT_TRUE(standby->isStandby());
        // Pumps the loop from within a handler, so the data and the close reach the stand-by
        // object before anyone has claimed the connection. A failed ASSERT leaves just this
        // lambda; claimed then stays empty and the outer wait fails.
        ASSERT_TRUE(pumpUntil([&] { return standby->State() == SockState::Closing; }));
        EXPECT_EQ(10, standby->BytesReceived());
        standby.reset();
        claimed = std::make_unique<CSocketCore>();
        // The log has to be attached before Accept, which hands over the stored events before it
        // returns.
        claimedLog.attach(claimed->events);
        claimed->Accept(id);
        // Both events came inside Accept.
        EXPECT_EQ((std::vector<std::string>{"DataArrival 10", "CloseSck"}), claimedLog.entries);
    };
    peer = RawSocket::tcpClient(port);
    ASSERT_TRUE(pumpUntil([&] { return claimed != nullptr; }));
    EXPECT_EQ(SockState::Closing, claimed->State());
    // Taking over the events does not consume the data: the 10 bytes of "early data" still wait to
    // be read.
    EXPECT_EQ(10, claimed->BytesReceived());
    claimed->CloseSck();
    EXPECT_EQ(SockState::Closed, claimed->State());
    EXPECT_FALSE(modSocketCore::acceptRegistryExists());
}

TEST_F(Listening, AHandlerThatClosesTheListenerCanTakeTheConnectionItself) {
    RawSocket peer;
    server.events.ConnectionRequest = [&](int32_t id) {
        // Accept refuses an object that is open, so the listener has to close first. The offered
        // connection does not end with it, and the same object can go from listening to being
        // connected.
        server.CloseSck();
        server.Accept(id);
    };
    peer = RawSocket::tcpClient(port);
    ASSERT_TRUE(pumpUntil([&] { return server.State() == SockState::Connected; }));
    EXPECT_EQ("127.0.0.1", server.RemoteHostIP());
    EXPECT_EQ(peer.port, server.RemotePort());
    peer.send("hi");
    ASSERT_TRUE(pumpUntil([&] { return server.BytesReceived() == 2; }));
}

TEST_F(Listening, AcceptingTheSameRequestTwiceRaisesWrongStateTheSecondTime) {
    std::unique_ptr<CSocketCore> first, second;
    // The error is kept and examined after the wait, so the exception does not travel out of the
    // handler into the loop.
    std::optional<AppError> error;
    server.events.ConnectionRequest = [&](int32_t id) {
        first = std::make_unique<CSocketCore>();
        second = std::make_unique<CSocketCore>();
        // The first claim uses up the offer, so the same number means nothing to the second
        // object, which stays Closed without a handle.
        first->Accept(id);
        try {
            second->Accept(id);
        } catch (const AppError& e) {
            error = e;
        }
    };
    RawSocket peer = RawSocket::tcpClient(port);
    ASSERT_TRUE(pumpUntil([&] { return first != nullptr; }));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(40006, error->number());
    EXPECT_EQ("CSocketCore.Accept", error->source());
    EXPECT_EQ(SockState::Connected, first->State());
    EXPECT_EQ(SockState::Closed, second->State());
    EXPECT_EQ(-1, second->SocketHandle());
}

TEST_F(Listening, AcceptRefusesAnOpenObjectAndAHandleThatWasNeverOffered) {
    CSocketCore open;
    open.Bind();
    // The handle is not an offered connection either, yet the answer is 40020 and not 40006: the
    // object's state is checked before the handle.
    EXPECT_EQ(40020, errorOf([&] { open.Accept(server.SocketHandle()); }).number());
    CSocketCore fresh;
    // A registered socket that is not an offered connection, and a number
    // that belongs to no connection at all (here: standard input).
    EXPECT_EQ(40006, errorOf([&] { fresh.Accept(server.SocketHandle()); }).number());
    EXPECT_EQ(40006, errorOf([&] { fresh.Accept(0); }).number());
    EXPECT_EQ(SockState::Closed, fresh.State());
    EXPECT_EQ(-1, fresh.SocketHandle());
}

TEST_F(Listening, ListenAfterBindKeepsThePortAndListenTwiceIsRefused) {
    CSocketCore bound;
    uint16_t chosen = cv::test::unusedTcpPort();
    bound.Bind(Variant(int32_t(chosen)));
    bound.Listen();
    EXPECT_EQ(SockState::Listening, bound.State());
    EXPECT_EQ(chosen, bound.LocalPort());
    RawSocket peer = RawSocket::tcpClient(chosen);
    int requests = 0;
    // Set after the peer has connected, and still in time: the request is raised only when the
    // loop is pumped.
    bound.events.ConnectionRequest = [&](int32_t) { ++requests; };
    ASSERT_TRUE(pumpUntil([&] { return requests == 1; }));
    // A second Listen is refused by state, and the first one had kept the port that Bind was
    // given.
    AppError e = errorOf([&] { bound.Listen(); });
    EXPECT_EQ(40020, e.number());
    EXPECT_EQ("CSocketCore.Listen", e.source());
}
