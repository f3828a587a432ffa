#include "client/ClientPlatform.h"

#include "platform/Files.h"
#include "platform/Paths.h"
#include "settings/mReg.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace cv::client {

bool readCurrentUserValue(const std::string& keyPath, const std::string& name, std::string& out) {
    return RegGetString(RegRoot::CurrentUser, keyPath, name, out);
}

bool writeCurrentUserValue(const std::string& keyPath, const std::string& name, const std::string& text) {
    return RegSetString(RegRoot::CurrentUser, keyPath, name, text);
}

std::string resolveHostIPv4(const std::string& host) {
    if (host.empty())
        return {};
    in_addr addr{};
    if (inet_aton(host.c_str(), &addr) != 0)
        return inet_ntoa(addr);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return {};
    std::string out = inet_ntoa(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr);
    freeaddrinfo(res);
    return out;
}

std::string programFolder() { return platform::programDir(); }

bool fileExistsNative(const std::string& path) { return platform::fileExists(path); }

} // namespace cv::client
