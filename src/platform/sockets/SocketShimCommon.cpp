// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the socket shim that are the same over every socket API.
#include "platform/sockets/HostLookup.h"
#include "platform/sockets/LoopbackGuard.h"
#include "platform/sockets/SocketShimBackend.h"

namespace cv::platform {

namespace {
// Holds the two test hooks in function-local statics, and turns addresses into text and names into
// addresses. Backends reach the hooks through the detail functions, while the setters swap in a
// new hook and hand back the previous one, so that a caller can put it back.
SocketCreatedHook& createdHook() {
    static SocketCreatedHook hook;
    return hook;
}
SendObserver& sendObserver() {
    static SendObserver observer;
    return observer;
}
} // namespace

namespace detail {
const SocketCreatedHook& socketCreatedHook() {
    return createdHook();
}
void observeSend(int s, size_t length, long result) {
    if (sendObserver()) sendObserver()(s, length, result);
}
} // namespace detail

std::string inetNtoa(uint32_t address) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

uint32_t hostByName(const std::string& name) {
    std::vector<uint32_t> addresses;
    bool guardMiss = false;
    const int err = resolveHostIPv4(name, loopbackGuard(), &addresses, nullptr, &guardMiss);
    if (guardMiss) {
        GuardedAttempt attempt;
        attempt.kind = GuardedAttempt::Lookup;
        attempt.address = name;
        recordGuardedAttempt(std::move(attempt));
    }
    if (err != 0 || addresses.empty()) {
        // A look-up that reports no error but finds no address still fails, with 11004.
        setSocketLastError(err != 0 ? err : wsa::kNoData);
        return kInaddrNone;
    }
    return addresses.front();
}

SocketCreatedHook setSocketCreatedHook(SocketCreatedHook hook) {
    SocketCreatedHook previous = std::move(createdHook());
    createdHook() = std::move(hook);
    return previous;
}

SendObserver setSendObserver(SendObserver observer) {
    SendObserver previous = std::move(sendObserver());
    sendObserver() = std::move(observer);
    return previous;
}

} // namespace cv::platform
