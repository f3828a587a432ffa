#include "client/ClientPlatform.h"

#include "platform/stores/Files.h"
#include "platform/stores/Paths.h"
#include "platform/sockets/SocketShim.h"
#include "settings/mReg.h"

namespace cv::client {

bool readCurrentUserValue(const std::string& keyPath, const std::string& name, std::string& out) {
    return RegGetString(RegRoot::CurrentUser, keyPath, name, out);
}

bool writeCurrentUserValue(const std::string& keyPath, const std::string& name, const std::string& text) {
    return RegSetString(RegRoot::CurrentUser, keyPath, name, text);
}

std::string resolveHostIPv4(const std::string& host) {
    // The same look-up the socket makes for the send, so that both agree on
    // the address; under the loopback guard it never asks a name server.
    if (host.empty()) return {};
    const uint32_t address = platform::hostByName(host);
    if (address == platform::kInaddrNone) return {};
    return platform::inetNtoa(address);
}

std::string programFolder() {
    return platform::programDir();
}

bool fileExistsNative(const std::string& path) {
    return platform::fileExists(path);
}

} // namespace cv::client
