// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/PropertyBag.h"
#include "base/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cv::net {

class CSocketCore;

enum class SockState : int32_t {
    Closed = 0,
    Open = 1,
    Listening = 2,
    ResolvingHost = 4,
    HostResolved = 5,
    Connecting = 6,
    Connected = 7,
    Closing = 8,
    Failed = 9,
};

enum class SockProtocol : int32_t { Tcp = 0, Udp = 1 };

// Arguments of the Error event. Description and CancelDisplay are by
// reference: what a handler stores there is what the socket object sees after.
struct SocketErrorArgs {
    int16_t number = 0;
    std::string& description;
    int32_t sCode = 0;
    std::string source;
    std::string helpFile;
    int32_t helpContext = 0;
    bool& cancelDisplay;
};

// The seven events, in their order. Each is optional; all are raised
// synchronously on the loop's thread from inside the socket's methods and
// notifications.
struct SocketEvents {
    std::function<void()> CloseSck;
    std::function<void()> Connect;
    std::function<void(int32_t requestID)> ConnectionRequest;
    std::function<void(int32_t bytesTotal)> DataArrival;
    std::function<void(SocketErrorArgs& args)> Error;
    std::function<void()> SendComplete;
    std::function<void(int32_t bytesSent, int32_t bytesRemaining)> SendProgress;
};

// The socket control: owns one CSocketCore and passes every property, method
// and event through unchanged. Errors of the socket object (AppError with its
// number, description and source) reach the caller as raised.
//
// Requires the process-wide socket service to have an event loop
// (modSocketCore::setEventLoop) before the first control is made.
class Socket {
public:
    Socket();
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    SocketEvents events;

    // Properties.
    int32_t RemotePort() const;
    void setRemotePort(int32_t lngPort);
    std::string RemoteHost() const;
    void setRemoteHost(const std::string& strHost);
    std::string RemoteHostIP() const;
    int32_t LocalPort() const;
    void setLocalPort(int32_t lngPort);
    SockState State() const;
    std::string LocalHostName() const;
    std::string LocalIP() const;
    int32_t BytesReceived() const;
    int32_t SocketHandle() const;
    std::string Tag() const;
    void setTag(const std::string& strTag);
    SockProtocol Protocol() const;
    void setProtocol(SockProtocol enmProtocol);

    // Methods.
    void Accept(int32_t requestID);
    void Listen();
    void Bind(const OptArg& localPort = std::nullopt, const OptArg& localIP = std::nullopt);
    void CloseSck();
    // varType is a VarKind number; maxLen is in and out.
    void GetData(Variant& data, const OptArg& varType = std::nullopt, int32_t* maxLen = nullptr);
    void PeekData(Variant& data, const OptArg& varType = std::nullopt, int32_t* maxLen = nullptr);
    void Connect(const OptArg& remoteHost = std::nullopt, const OptArg& remotePort = std::nullopt);
    void SendData(const Variant& data);

    // Saved properties: "LocalPort", "Protocol", "RemoteHost", "RemotePort", "Tag".
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    CSocketCore& core() { return *cmSocket; }

private:
    std::unique_ptr<CSocketCore> cmSocket;
};

} // namespace cv::net
