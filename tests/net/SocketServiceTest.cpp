// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetTestSupport.h"

using namespace cv;
using namespace cv::net;
using cv::test::errorOf;

namespace {

// Tests modSocketCore, the state that all CSocketCore objects of the process share: the routes
// from handles to objects, the registry keys, the notification window and the start and stop of
// the socket library. Creating and destroying objects moves the object count, while Bind and
// CloseSck register and drop handles. Some tests call the registration functions directly with
// made-up handles to see the slots themselves. Because the counters run on through the whole
// process, tests compare them with values read at their own start.
class SocketService : public cv::test::NetTest {
protected:
    // Runs before the test body, so a failure here points to an object or handle that an earlier
    // test left behind. The checks are EXPECT because ASSERT returns from the function, which a
    // constructor does not allow.
    SocketService() {
        // Every test of the process leaves the service idle.
        EXPECT_EQ(0, modSocketCore::objectCount());
        EXPECT_FALSE(modSocketCore::socketRegistryExists());
    }
    // Free slots are included as -1 and the slot order is kept, so the tests can see where a
    // handle was placed.
    std::vector<int32_t> handles() const {
        std::vector<int32_t> out;
        for (const auto& slot : modSocketCore::socketRouteSlots())
            out.push_back(slot.handle);
        return out;
    }
};

} // namespace

TEST_F(SocketService, AFreedSlotIsReusedAndAnExistingRouteIsKept) {
    CSocketCore a, b;
    // Stand-by style registrations: no OS socket is asked for events.
    modSocketCore::RegisterSocket(900001, &a, false);
    modSocketCore::RegisterSocket(900002, &a, false);
    modSocketCore::RegisterSocket(900003, &a, false);
    modSocketCore::RegisterSocket(900002, &b, false); // already routed: unchanged
    EXPECT_EQ((std::vector<int32_t>{900001, 900002, 900003}), handles());
    EXPECT_EQ(&a, modSocketCore::socketRouteSlots()[1].object);

    // Dropping empties the slot in place. 900003 keeps index 2 instead of moving up.
    modSocketCore::DropSocket(900002);
    EXPECT_EQ((std::vector<int32_t>{900001, -1, 900003}), handles());
    EXPECT_EQ(nullptr, modSocketCore::socketRouteSlots()[1].object);
    // The new handle goes into the free slot 1 and is not appended as a fourth entry.
    modSocketCore::RegisterSocket(900004, &b, false);
    EXPECT_EQ((std::vector<int32_t>{900001, 900004, 900003}), handles());

    // Only the owner changes; the handle keeps its slot and its key.
    modSocketCore::RetargetSocket(900004, &a);
    EXPECT_EQ(&a, modSocketCore::socketRouteSlots()[1].object);
    // The registry has its own order: 900004 sits in slot 1 but is listed last.
    EXPECT_EQ((std::vector<std::string>{"S900001", "S900003", "S900004"}),
              modSocketCore::socketRegistryKeys());
    // No object holds these made-up handles as its socket, so the test drops them itself;
    // otherwise the next fixture would find a registry.
    for (int32_t h : {900001, 900003, 900004})
        modSocketCore::DropSocket(h);
}

TEST_F(SocketService, RegistryKeysAreSAndTheDecimalHandle) {
    CSocketCore a;
    // Zero is a handle like any other here, since a free slot is marked with -1.
    modSocketCore::RegisterSocket(0, &a, false);
    modSocketCore::RegisterSocket(508, &a, false);
    EXPECT_EQ((std::vector<std::string>{"S0", "S508"}), modSocketCore::socketRegistryKeys());
    EXPECT_TRUE(modSocketCore::HasSocket(508));
    EXPECT_FALSE(modSocketCore::HasSocket(58));
    modSocketCore::DropSocket(0);
    modSocketCore::DropSocket(508);
    modSocketCore::DropSocket(508); // a key that is gone is ignored
}

TEST_F(SocketService, DroppingTheLastSocketDestroysTheWindowWhileObjectsStillExist) {
    CSocketCore a;
    EXPECT_FALSE(modSocketCore::notifyWindowExists());
    // A running count for the process. The two Binds below each need a new window because CloseSck
    // destroys the first, so a count of 4 would become 6.
    const int windows = modSocketCore::windowsCreated();
    a.setProtocol(SockProtocol::Udp);
    a.Bind();
    EXPECT_TRUE(modSocketCore::notifyWindowExists());
    EXPECT_TRUE(modSocketCore::routerInstalled());
    a.CloseSck();
    EXPECT_FALSE(modSocketCore::notifyWindowExists());
    EXPECT_FALSE(modSocketCore::routerInstalled());
    EXPECT_TRUE(modSocketCore::socketRouteSlots().empty()); // routing stopped: the count is 0
    // The window depends on registered sockets, the library on living objects: a still exists, so
    // the service stays started.
    EXPECT_TRUE(modSocketCore::serviceStarted());
    a.Bind();
    EXPECT_TRUE(modSocketCore::notifyWindowExists());
    EXPECT_EQ(windows + 2, modSocketCore::windowsCreated());
}

TEST_F(SocketService, TheLibraryStartsWithTheFirstObjectAndStopsWithTheLast) {
    const int starts = modSocketCore::libraryStarts();
    const int stops = modSocketCore::libraryStops();
    auto a = std::make_unique<CSocketCore>();
    auto b = std::make_unique<CSocketCore>();
    auto c = std::make_unique<CSocketCore>();
    EXPECT_EQ(3, modSocketCore::objectCount());
    EXPECT_EQ(starts + 1, modSocketCore::libraryStarts());
    // The objects go in the order b, a, c, so the stop is tied to the count reaching zero and not
    // to the first object made.
    b.reset();
    a.reset();
    EXPECT_TRUE(modSocketCore::serviceStarted());
    EXPECT_EQ(stops, modSocketCore::libraryStops());
    c.reset();
    EXPECT_FALSE(modSocketCore::serviceStarted());
    EXPECT_EQ(stops + 1, modSocketCore::libraryStops());
    EXPECT_EQ(starts + 1, modSocketCore::libraryStarts());
    CSocketCore again;
    // A stopped library can be started again, which makes this the second start since the count
    // was read.
    EXPECT_EQ(starts + 2, modSocketCore::libraryStarts());
}

TEST_F(SocketService, ANotificationWithoutARouteIsSwallowedAndOtherMessagesAreThoseOfAPlainWindow) {
    CSocketCore a;
    a.setProtocol(SockProtocol::Udp);
    a.Bind();
    int errors = 0;
    a.events.Error = [&](SocketErrorArgs&) { ++errors; };
    // The same error is used in every delivery below, so only the message number and the handle
    // decide whether it arrives.
    const auto withError = modSocketCore::makeSocketLParam(platform::kFdRead, 10054);
    EXPECT_EQ(0, modSocketCore::deliverMessage(modSocketCore::SocketEventMessage, 987654, withError));
    // The handle has a socket route, but a look-up message is not matched against socket routes,
    // so the object hears nothing.
    EXPECT_EQ(0,
              modSocketCore::deliverMessage(modSocketCore::LookupDoneMessage, a.SocketHandle(), withError));
    EXPECT_EQ(0, modSocketCore::deliverMessage(0x000C, a.SocketHandle(), withError)); // a set-text message
    EXPECT_EQ(0, errors);
    EXPECT_EQ(SockState::Open, a.State());
    // The same notification with the socket's own handle reaches it.
    modSocketCore::deliverMessage(modSocketCore::SocketEventMessage, a.SocketHandle(), withError);
    EXPECT_EQ(1, errors);
    EXPECT_EQ(SockState::Failed, a.State());
    // After the socket is closed its handle has no route any more.
    const int32_t old = a.SocketHandle();
    // The handle was copied first because CloseSck sets it to -1, and the delivery below has to
    // use the old number.
    a.CloseSck();
    modSocketCore::deliverMessage(modSocketCore::SocketEventMessage, old, withError);
    EXPECT_EQ(1, errors);
}

TEST(SocketErrorText, EveryNumberOfTheTableHasItsTextAndOthersAreUnknown) {
    // The last four rows have no text of their own. 10059 lies in a gap between known numbers, and
    // 10107 is what wsaFromErrno gives for ENOENT in SocketShimTest.cpp.
    const std::pair<int32_t, const char*> table[] = {
        {10004, "Interrupted function call."},
        {10013, "Permission denied."},
        {10014, "Bad address."},
        {10022, "Invalid argument."},
        {10024, "Too many open files."},
        {10035, "Resource temporarily unavailable."},
        {10036, "Operation now in progress."},
        {10037, "Operation already in progress."},
        {10038, "Socket operation on nonsocket."},
        {10039, "Destination address required."},
        {10040, "Message too long."},
        {10041, "Protocol wrong type for socket."},
        {10042, "Bad protocol option."},
        {10043, "Protocol not supported."},
        {10044, "Socket type not supported."},
        {10045, "Operation not supported."},
        {10046, "Protocol family not supported."},
        {10047, "Address family not supported by protocol family."},
        {10048, "Address already in use."},
        {10049, "Cannot assign requested address."},
        {10050, "Network is down."},
        {10051, "Network is unreachable."},
        {10052, "Network dropped connection on reset."},
        {10053, "Software caused connection abort."},
        {10054, "Connection reset by peer."},
        {10055, "No buffer space available."},
        {10056, "Socket is already connected."},
        {10057, "Socket is not connected."},
        {10058, "Cannot send after socket shutdown."},
        {10060, "Connection timed out."},
        {10061, "Connection refused."},
        {10065, "No route to host."},
        {10067, "Too many processes."},
        {10091, "Network subsystem is unavailable."},
        {10092, "Winsock.dll version out of range."},
        {10093, "Successful WSAStartup not yet performed."},
        {11001, "Host not found."},
        {11002, "Nonauthoritative host not found."},
        {11003, "This is a nonrecoverable error."},
        {11004, "Valid name, no data record of requested type."},
        {10059, "Unknown error."},
        {0, "Unknown error."},
        {12001, "Unknown error."},
        {10107, "Unknown error."},
    };
    for (const auto& [number, text] : table)
        EXPECT_EQ(text, modSocketCore::SocketErrorText(number)) << number;
}

TEST_F(SocketService, ASocketWithoutAnEventLoopCannotRegister) {
    // With the loop taken away, Bind gets as far as registering the socket and fails there with
    // 10093, as the source shows.
    modSocketCore::setEventLoop(nullptr);
    CSocketCore a;
    a.setProtocol(SockProtocol::Udp);
    AppError e = errorOf([&] { a.Bind(); });
    EXPECT_EQ(10093, e.number());
    EXPECT_EQ("modSocketCore.RegisterSocket", e.source());
    a.CloseSck();
    // The failed registration must leave no entry behind.
    EXPECT_FALSE(modSocketCore::socketRegistryExists());
}
