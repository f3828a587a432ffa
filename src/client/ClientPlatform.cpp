// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/ClientPlatform.h"

#include "platform/stores/Files.h"
#include "platform/stores/Paths.h"
#include "platform/sockets/HostLookup.h"
#include "platform/sockets/SocketShim.h"
#include "settings/Endpoints.h"
#include "settings/mReg.h"

#include <memory>

namespace cv::client {

// Forwards the client's registry, host name and file needs to the settings and platform layers,
// with the registry root fixed to the current user. A caller with a host asks immediateAddress
// first and needs startNameLookup only when that gives an empty text; the answer then comes
// through the event loop. Writes that may roll back are waited for with finishCurrentUserWrites.
bool readCurrentUserValue(const std::string& keyPath, const std::string& name, std::string& out) {
    return RegGetString(RegRoot::CurrentUser, keyPath, name, out);
}

bool writeCurrentUserValue(const std::string& keyPath, const std::string& name, const std::string& text) {
    return RegSetString(RegRoot::CurrentUser, keyPath, name, text);
}

bool writeCurrentUserValues(const std::string& keyPath,
                            const std::vector<std::pair<std::string, std::string>>& values, bool mayRollBack) {
    return RegSetStrings(RegRoot::CurrentUser, keyPath, values,
                         mayRollBack ? platform::Durability::OldOrNew : platform::Durability::Full);
}

void finishCurrentUserWrites() {
    platform::registryFlush();
}

// Tries plain decimal addresses, then the system's reader, then the localhost names; an empty
// result makes ctlTemper::SendZapros start a look-up.
std::string immediateAddress(const std::string& host) {
    if (host.empty()) return {};
    // Four decimal numbers, each read as decimal: "010.0.0.1" is 10.0.0.1
    // (the system's reader would take it for octal, 8.0.0.1).
    if (isIPv4Address(host)) {
        std::string dotted;
        size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            const size_t dot = host.find('.', start);
            const std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (i) dotted += '.';
            dotted += std::to_string(std::stoi(part));
            // After the fourth number dot is npos, so this wraps to 0, but the loop ends before
            // start is used again.
            start = dot + 1;
        }
        return dotted;
    }
    const uint32_t address = platform::inetAddr(host);
    if (address != platform::kInaddrNone) return platform::inetNtoa(address);
    // Host names ignore letter case, so "LocalHost" must be folded before the comparison.
    std::string lower = host;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "localhost" || lower == "localhost.") return "127.0.0.1";
    return {};
}

uint32_t startNameLookup(platform::EventLoop& loop, const std::string& host, NameLookupDone done) {
    // The host entry is written into this block on the loop's thread; the
    // block lives as long as the completion that reads it.
    struct Block {
        alignas(8) unsigned char bytes[1024];
    };
    // The look-up gets only a raw pointer, so the completion's copy of this shared pointer is what
    // keeps the memory valid after the return.
    auto block = std::make_shared<Block>();
    return platform::startHostLookup(
        loop, host, block->bytes, sizeof block->bytes,
        [block, done = std::move(done)](uint32_t, uint16_t error) {
            if (error != 0) {
                done(error, {});
                return;
            }
            const uint32_t address = platform::hostEntryFirstAddress(block->bytes);
            // A look-up that succeeds without giving an address is turned into an error, so error
            // 0 comes only with an address.
            if (address == platform::kInaddrNone)
                done(platform::wsa::kNoData, {});
            else
                done(0, platform::inetNtoa(address));
        });
}

// Takes the number startNameLookup returned; ctlTemper::dropLookup tests for 0 before it calls
// this.
void cancelNameLookup(uint32_t request) {
    platform::cancelHostLookup(request);
}

std::string programFolder() {
    return platform::programDir();
}

bool fileExistsNative(const std::string& path) {
    return platform::fileExists(path);
}

} // namespace cv::client
