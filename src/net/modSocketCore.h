// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cv::platform {
class EventLoop;
}

namespace cv::net {

class CSocketCore;

// The process-wide socket service shared by every socket object: it starts
// the socket library with the first object and stops it with the last, keeps
// the registries of sockets and of stand-by objects for accepted connections,
// the two routing tables, and the table of error texts.
//
// The operating system's notifications arrive at a notification window. This
// platform has no window messages: the window is a dispatcher that exists
// while sockets are registered, and the socket shim's readiness notifications
// and the completed look-ups reach it on the event loop as the two messages
// below, with their parameters packed as the router expects. Everything runs
// on the loop's thread.
namespace modSocketCore {

inline constexpr uint32_t LookupDoneMessage = 0x0800; // wParam request; lParam high word: error
inline constexpr uint32_t SocketEventMessage =
    0x0801; // wParam socket; lParam low word event, high word error

// The loop that carries the notifications. Set it before the first socket is
// made; a socket registered without a loop fails with 10093. When the loop is
// destroyed the service forgets it.
void setEventLoop(platform::EventLoop* loop);

int32_t InitiateProcesses();
int32_t FinalizeProcesses();
bool RegisterSocket(int32_t handle, CSocketCore* object, bool wantEvents);
void DropSocket(int32_t handle);
bool HasSocket(int32_t handle);
void RetargetSocket(int32_t handle, CSocketCore* object);
void HoldAccepted(int32_t handle);
bool HasAccepted(int32_t handle);
std::shared_ptr<CSocketCore> TakeAccepted(int32_t handle);
void DropAccepted(int32_t handle);
// The handle HoldAccepted is giving to a new stand-by object right now, or -1.
int32_t HandleBeingHeld();
// Returns the request handle, 0 when the look-up did not start (the number is
// then in platform::socketLastError()). `buffer` holds 1024 bytes.
int32_t StartHostLookup(const std::string& name, void* buffer, CSocketCore* object);
void EndHostLookup(int32_t request);
std::string SocketErrorText(int32_t number);
int32_t DestroyWinsockMessageWindow();

// The notification window's procedure. Notifications from the platform arrive
// here; tests may deliver their own. Returns what the routed object returned,
// or what a plain static window gives (0).
intptr_t deliverMessage(uint32_t uMsg, uintptr_t wParam, intptr_t lParam);
// lParam of a socket event.
inline intptr_t makeSocketLParam(uint16_t event, uint16_t error) {
    return static_cast<intptr_t>((static_cast<uint32_t>(error) << 16) | event);
}

// What the service holds, for tests.
struct RouteSlot {
    int32_t handle = -1;
    CSocketCore* object = nullptr; // null in a freed slot
};
bool serviceStarted();
int32_t objectCount();
int libraryStarts(); // how often the library was started and stopped
int libraryStops();
bool notifyWindowExists();
int windowsCreated();
bool routerInstalled();
std::vector<RouteSlot> socketRouteSlots(); // exactly the slots the router scans
std::vector<RouteSlot> lookupRouteSlots();
bool socketRegistryExists();
std::vector<std::string> socketRegistryKeys();
bool acceptRegistryExists();

} // namespace modSocketCore
} // namespace cv::net
