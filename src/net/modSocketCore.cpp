// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/modSocketCore.h"

#include "base/AppError.h"
#include "base/Cp1251.h"
#include "net/CSocketCore.h"
#include "platform/eventloop/EventLoop.h"
#include "platform/sockets/HostLookup.h"
#include "platform/sockets/SocketShim.h"

#include <map>
#include <optional>

namespace cv::net::modSocketCore {

namespace {

constexpr long kEventMask = 59; // read, write, accept, connect and close; no out-of-band data

// A routing table: parallel slots indexed from 1 (here from 0), never removed,
// a freed slot holding handle -1 and no object. `count` only grows until
// routing stops.
struct RouteTable {
    std::vector<int32_t> handles;
    std::vector<CSocketCore*> objects;
    size_t count = 0;

    // Searches from the start and reuses the first freed slot, so the table grows only when none
    // is free. With handles 5, -1, 9, adding 12 gives 5, 12, 9 and `count` stays 3.
    void add(int32_t handle, CSocketCore* object) {
        for (size_t i = 0; i < count; ++i) {
            if (handles[i] == -1) {
                handles[i] = handle;
                objects[i] = object;
                return;
            }
            if (handles[i] == handle) return; // an existing route is kept as it is
        }
        // Both vectors are resized together with `count`; the scans index them up to `count`
        // without further checks.
        ++count;
        handles.resize(count);
        objects.resize(count);
        handles[count - 1] = handle;
        objects[count - 1] = object;
    }
    // The slot is marked instead of erased, so the other routes keep their positions. An unknown
    // handle changes nothing.
    void free(int32_t handle) {
        for (size_t i = 0; i < count; ++i)
            if (handles[i] == handle) {
                handles[i] = -1;
                objects[i] = nullptr;
                return;
            }
    }
    // Changes the owner of an existing route only; no route is made for an unknown handle.
    void retarget(int32_t handle, CSocketCore* object) {
        for (size_t i = 0; i < count; ++i)
            if (handles[i] == handle) {
                objects[i] = object;
                return;
            }
    }
    // Null covers both an unknown handle and a freed slot, so callers need just one check.
    CSocketCore* find(int32_t handle) const {
        for (size_t i = 0; i < count; ++i)
            if (handles[i] == handle) return objects[i];
        return nullptr;
    }
    void reset() {
        handles.clear();
        objects.clear();
        count = 0;
    }
    std::vector<RouteSlot> slots() const {
        std::vector<RouteSlot> out;
        for (size_t i = 0; i < count; ++i)
            out.push_back(RouteSlot{handles[i], objects[i]});
        return out;
    }
};

struct Service {
    bool serviceStarted = false;
    int32_t objectCount = 0;
    bool routerPrepared = false;
    bool notifyWindow = false;
    bool routerInstalled = false;
    RouteTable socketRoutes;
    RouteTable lookupRoutes;
    // Presence matters as well as content: RegisterSocket sets up the window and router when the
    // registry is absent, and DropSocket resets it with the last socket. The pointers here do not
    // own their objects.
    std::optional<std::map<std::string, CSocketCore*>> socketRegistry;
    // Unlike the socket registry, this one shares ownership: it keeps a stand-by object alive
    // until DropAccepted removes it.
    std::optional<std::map<std::string, std::shared_ptr<CSocketCore>>> acceptRegistry;
    int32_t beingHeld = -1;

    platform::EventLoop* loop = nullptr;
    platform::EventLoop::HookId loopHook = 0;

    // These three only count up and are not cleared when the service stops, so they show how often
    // it was started, stopped and given a window.
    int starts = 0;
    int stops = 0;
    int windows = 0;
};

// A function-local static is built on first use, so the state is ready whichever code asks for it
// first.
Service& svc() {
    static Service s;
    return s;
}

// Handle 412 becomes "S412". Both registries must build their keys here, or their look-ups would
// miss.
std::string key(int32_t handle) {
    return "S" + std::to_string(handle);
}

[[noreturn]] void raise(int32_t number, const std::string& source) {
    throw AppError(number, SocketErrorText(number), source);
}

void installRouter() {
    // A second installation while one is active does nothing.
    svc().routerInstalled = true;
}

// Forgets the look-up routes along with the socket routes, so a look-up still running finds no
// owner when it completes.
void stopRouting() {
    svc().socketRoutes.reset();
    svc().lookupRoutes.reset();
    svc().routerInstalled = false;
}

// What the window does with a message the router does not take: a plain
// static window has nothing to say.
intptr_t defaultWindowProc(uint32_t, uintptr_t, intptr_t) {
    return 0;
}

void socketNotified(int socket, uint16_t event, uint16_t error) {
    // A notification for a window that no longer exists is lost.
    if (!svc().notifyWindow) return;
    // Error 10054 with event 32 packs to 10054 * 65536 + 32 = 658898976, the layout a window
    // message would carry.
    deliverMessage(SocketEventMessage, static_cast<uintptr_t>(socket), makeSocketLParam(event, error));
}

} // namespace

void setEventLoop(platform::EventLoop* loop) {
    Service& s = svc();
    if (s.loop == loop) return;
    // Without removing the old hook, the later end of the old loop would clear the pointer to the
    // new one.
    if (s.loop) s.loop->removeDestroyHook(s.loopHook);
    s.loop = loop;
    s.loopHook = 0;
    // The hook clears both fields, so a later setEventLoop call does not try to remove a hook from
    // a destroyed loop.
    if (loop)
        s.loopHook = loop->addDestroyHook([] {
            svc().loop = nullptr;
            svc().loopHook = 0;
        });
}

// Each call counts one user, and just the call that finds the service stopped starts the library.
// Three calls in a row give objectCount 3 but a single start.
int32_t InitiateProcesses() {
    Service& s = svc();
    s.objectCount += 1;
    if (s.serviceStarted) return 0;
    s.routerPrepared = true;
    s.serviceStarted = true;
    ++s.starts;
    int rc = platform::socketStartup();
    if (rc == 0) return 0;
    // The return code is itself the error number here, while FinalizeProcesses has to ask
    // socketLastError().
    throw AppError(rc, SocketErrorText(rc), "modSocketCore.InitiateProcesses");
}

// Undoes one InitiateProcesses call; the library stops when the count reaches exactly 0.
int32_t FinalizeProcesses() {
    Service& s = svc();
    s.objectCount -= 1;
    if (!s.serviceStarted || s.objectCount != 0) return 0;
    // A failed cleanup throws before the flags change, so the service still counts as started and
    // its routes remain.
    if (platform::socketCleanup() != 0) raise(platform::socketLastError(), "modSocketCore.FinalizeProcesses");
    stopRouting();
    s.routerPrepared = false;
    s.serviceStarted = false;
    ++s.stops;
    return 0;
}

// The first registration also creates the registry, the notification window and the router. With
// wantEvents false the handle gets its route and registry entry, but no notifications are
// requested.
bool RegisterSocket(int32_t handle, CSocketCore* object, bool wantEvents) {
    Service& s = svc();
    if (!s.socketRegistry) {
        s.socketRegistry.emplace();
        // Making the dispatcher cannot fail here; the failure rule (error 7,
        // the empty registry kept) has nothing to act on.
        s.notifyWindow = true;
        ++s.windows;
        installRouter();
    }
    // The route goes in before notifications are requested, because deliverMessage swallows an
    // event whose handle has no route.
    s.socketRoutes.add(handle, object);
    if (wantEvents) {
        if (!s.loop) raise(platform::wsa::kNotInitialised, "modSocketCore.RegisterSocket");
        if (platform::socketAsyncSelect(*s.loop, handle, socketNotified, kEventMask) != 0)
            raise(platform::socketLastError(), "modSocketCore.RegisterSocket");
    }
    (*s.socketRegistry)[key(handle)] = object;
    return true;
}

// Frees the route first, so no further event reaches the object, then removes the registry entry.
// Dropping the last socket also takes down routing and the window; the next RegisterSocket builds
// them again.
void DropSocket(int32_t handle) {
    Service& s = svc();
    s.socketRoutes.free(handle);
    if (!s.socketRegistry) return;
    s.socketRegistry->erase(key(handle));
    if (s.socketRegistry->empty()) {
        s.socketRegistry.reset();
        stopRouting();
        // An error from closing the window is swallowed, so it cannot escape to the caller that is
        // dropping its socket.
        try {
            DestroyWinsockMessageWindow();
        } catch (...) {
        }
    }
}

bool HasSocket(int32_t handle) {
    return svc().socketRegistry && svc().socketRegistry->count(key(handle)) != 0;
}

// Delivery consults the route table alone, so changing the route is enough to send later events to
// another object.
void RetargetSocket(int32_t handle, CSocketCore* object) {
    svc().socketRoutes.retarget(handle, object);
}

// Makes a stand-by object that takes over an accepted connection and keeps it under its handle
// until DropAccepted.
void HoldAccepted(int32_t handle) {
    Service& s = svc();
    if (!s.acceptRegistry) s.acceptRegistry.emplace();
    auto object = std::make_shared<CSocketCore>();
    // During this Accept the handle is not yet in the accept registry: that is
    // how the new object knows it is the stand-by.
    int32_t previous = s.beingHeld;
    s.beingHeld = handle;
    try {
        object->Accept(handle);
    } catch (...) {
        s.beingHeld = previous;
        throw;
    }
    s.beingHeld = previous;
    // DropAccepted resets the registry once it removes the last entry, so its presence is checked
    // again after Accept.
    if (!s.acceptRegistry) s.acceptRegistry.emplace();
    (*s.acceptRegistry)[key(handle)] = std::move(object);
}

int32_t HandleBeingHeld() {
    return svc().beingHeld;
}

bool HasAccepted(int32_t handle) {
    return svc().acceptRegistry && svc().acceptRegistry->count(key(handle)) != 0;
}

// Hands out a shared reference and leaves the entry in place, despite the name; DropAccepted is
// what removes it. An unknown handle gives null.
std::shared_ptr<CSocketCore> TakeAccepted(int32_t handle) {
    Service& s = svc();
    if (!s.acceptRegistry) return nullptr;
    auto it = s.acceptRegistry->find(key(handle));
    return it == s.acceptRegistry->end() ? nullptr : it->second;
}

void DropAccepted(int32_t handle) {
    Service& s = svc();
    if (!s.acceptRegistry) return;
    auto it = s.acceptRegistry->find(key(handle));
    if (it == s.acceptRegistry->end()) return;
    // The object may be the last reference; it goes after the registry is tidy.
    std::shared_ptr<CSocketCore> last = std::move(it->second);
    s.acceptRegistry->erase(it);
    if (s.acceptRegistry->empty()) s.acceptRegistry.reset();
    last.reset();
}

int32_t StartHostLookup(const std::string& name, void* buffer, CSocketCore* object) {
    Service& s = svc();
    if (!s.loop) {
        // Callers learn the reason for a 0 result from socketLastError(), so this early exit has
        // to set it too.
        platform::setSocketLastError(platform::wsa::kNotInitialised);
        return 0;
    }
    uint32_t request =
        platform::startHostLookup(*s.loop, toCp1251(name), buffer, 1024, [](uint32_t req, uint16_t err) {
            if (!svc().notifyWindow) return;
            // The error goes in the high word and the low word stays 0: 11001 becomes 11001 *
            // 65536 = 720961536.
            deliverMessage(LookupDoneMessage, req, static_cast<intptr_t>(static_cast<uint32_t>(err) << 16));
        });
    // Adding the route after the start is early enough, because the completion comes later through
    // the loop on this same thread. A look-up that did not start gets no route.
    if (request != 0) s.lookupRoutes.add(static_cast<int32_t>(request), object);
    return static_cast<int32_t>(request);
}

// Only the route is forgotten; the look-up is not cancelled here. A late completion finds no owner
// and is swallowed.
void EndHostLookup(int32_t request) {
    svc().lookupRoutes.free(request);
}

// Calling it again is harmless. Once the flag is off, socket events and finished look-ups are
// discarded before they reach deliverMessage.
int32_t DestroyWinsockMessageWindow() {
    Service& s = svc();
    if (!s.notifyWindow) return 0;
    s.notifyWindow = false;
    return 0;
}

intptr_t deliverMessage(uint32_t uMsg, uintptr_t wParam, intptr_t lParam) {
    Service& s = svc();
    if (!s.routerInstalled || (uMsg != LookupDoneMessage && uMsg != SocketEventMessage))
        return defaultWindowProc(uMsg, wParam, lParam);
    // Two tables are needed because a look-up request and a socket may carry the same number.
    const RouteTable& table = uMsg == LookupDoneMessage ? s.lookupRoutes : s.socketRoutes;
    auto handle = static_cast<int32_t>(wParam);
    // -1 marks a freed slot, so it is never treated as a real handle.
    CSocketCore* object = handle == -1 ? nullptr : table.find(handle);
    if (!object) return 0; // no route: swallowed, the window's own procedure never sees it
    // Without the catch, an error in one object would escape into the event loop that called this.
    try {
        return object->WndProc(0, uMsg, wParam, lParam);
    } catch (...) {
        // An error while handling one notification ends that handling only.
        return 0;
    }
}

// Gives the text that goes with the number in an AppError; a number not listed still gets a usable
// text.
std::string SocketErrorText(int32_t number) {
    switch (number) {
    case 10004:
        return "Interrupted function call.";
    case 10013:
        return "Permission denied.";
    case 10014:
        return "Bad address.";
    case 10022:
        return "Invalid argument.";
    case 10024:
        return "Too many open files.";
    case 10035:
        return "Resource temporarily unavailable.";
    case 10036:
        return "Operation now in progress.";
    case 10037:
        return "Operation already in progress.";
    case 10038:
        return "Socket operation on nonsocket.";
    case 10039:
        return "Destination address required.";
    case 10040:
        return "Message too long.";
    case 10041:
        return "Protocol wrong type for socket.";
    case 10042:
        return "Bad protocol option.";
    case 10043:
        return "Protocol not supported.";
    case 10044:
        return "Socket type not supported.";
    case 10045:
        return "Operation not supported.";
    case 10046:
        return "Protocol family not supported.";
    case 10047:
        return "Address family not supported by protocol family.";
    case 10048:
        return "Address already in use.";
    case 10049:
        return "Cannot assign requested address.";
    case 10050:
        return "Network is down.";
    case 10051:
        return "Network is unreachable.";
    case 10052:
        return "Network dropped connection on reset.";
    case 10053:
        return "Software caused connection abort.";
    case 10054:
        return "Connection reset by peer.";
    case 10055:
        return "No buffer space available.";
    case 10056:
        return "Socket is already connected.";
    case 10057:
        return "Socket is not connected.";
    case 10058:
        return "Cannot send after socket shutdown.";
    case 10060:
        return "Connection timed out.";
    case 10061:
        return "Connection refused.";
    case 10065:
        return "No route to host.";
    case 10067:
        return "Too many processes.";
    case 10091:
        return "Network subsystem is unavailable.";
    case 10092:
        return "Winsock.dll version out of range.";
    case 10093:
        return "Successful WSAStartup not yet performed.";
    case 11001:
        return "Host not found.";
    case 11002:
        return "Nonauthoritative host not found.";
    case 11003:
        return "This is a nonrecoverable error.";
    case 11004:
        return "Valid name, no data record of requested type.";
    default:
        return "Unknown error.";
    }
}

bool serviceStarted() {
    return svc().serviceStarted;
}
int32_t objectCount() {
    return svc().objectCount;
}
int libraryStarts() {
    return svc().starts;
}
int libraryStops() {
    return svc().stops;
}
bool notifyWindowExists() {
    return svc().notifyWindow;
}
int windowsCreated() {
    return svc().windows;
}
bool routerInstalled() {
    return svc().routerInstalled;
}
// Returns a copy, with freed slots included as handle -1 and a null object.
std::vector<RouteSlot> socketRouteSlots() {
    return svc().socketRoutes.slots();
}
std::vector<RouteSlot> lookupRouteSlots() {
    return svc().lookupRoutes.slots();
}
bool socketRegistryExists() {
    return svc().socketRegistry.has_value();
}
// The order is that of text, not of numbers: handles 9 and 10 come out as "S10", "S9".
std::vector<std::string> socketRegistryKeys() {
    std::vector<std::string> out;
    if (svc().socketRegistry)
        for (const auto& [k, v] : *svc().socketRegistry)
            out.push_back(k);
    return out;
}
bool acceptRegistryExists() {
    return svc().acceptRegistry.has_value();
}

} // namespace cv::net::modSocketCore
