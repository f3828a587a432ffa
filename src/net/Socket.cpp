// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Socket.h"

#include "base/AppError.h"
#include "base/NumberText.h"
#include "net/CSocketCore.h"

namespace cv::net {

namespace {

// A saved 32-bit property, whatever kind the host's store gave back.
int32_t savedInt32(const Variant& v) {
    switch (v.kind()) {
    case VarKind::Int32:
        return v.get<int32_t>();
    case VarKind::Int16:
        return v.get<int16_t>();
    case VarKind::Byte:
        return v.get<uint8_t>();
    // True becomes -1, with all bits set, and not 1.
    case VarKind::Boolean:
        return v.get<bool>() ? -1 : 0;
    case VarKind::Single:
        return toInt32(v.get<float>());
    case VarKind::Double:
        return toInt32(v.get<double>());
    case VarKind::Text:
        return parseInt32(v.get<std::string>());
    // Empty counts as 0, the same value ReadProperties uses as the default for a missing number.
    case VarKind::Empty:
        return 0;
    // Any other kind is refused. The error leaves ReadProperties at that point, so properties set
    // before it keep their new values and the later ones are untouched.
    default:
        throw AppError(kErrTypeMismatch, "Type mismatch", "Socket.ReadProperties");
    }
}

// The text counterpart of savedInt32. Numbers are written out as text, so a saved Int32 8080 gives
// "8080", a Boolean gives "True" or "False", and Empty gives an empty string. A kind outside the
// list raises the same type mismatch error.
std::string savedText(const Variant& v) {
    switch (v.kind()) {
    case VarKind::Text:
        return v.get<std::string>();
    case VarKind::Empty:
        return std::string();
    case VarKind::Int32:
        return std::to_string(v.get<int32_t>());
    case VarKind::Int16:
        return std::to_string(v.get<int16_t>());
    case VarKind::Byte:
        return std::to_string(v.get<uint8_t>());
    case VarKind::Boolean:
        return v.get<bool>() ? "True" : "False";
    case VarKind::Double:
        return formatGeneral(v.get<double>());
    case VarKind::Single:
        return formatGeneral(v.get<float>());
    default:
        throw AppError(kErrTypeMismatch, "Type mismatch", "Socket.ReadProperties");
    }
}

} // namespace

// The lambdas capture `this`, which stays valid as the target because the control can be neither
// copied nor moved. They look up the handler when the event fires, so a handler may be set or
// changed at any time after construction.
Socket::Socket() : cmSocket(std::make_unique<CSocketCore>()) {
    // Each event goes on at once, on the same call stack, with the same
    // arguments; Description and CancelDisplay stay references throughout.
    SocketEvents& e = cmSocket->events;
    e.CloseSck = [this] {
        // The handler is copied before the call. One that replaces or clears events.CloseSck while
        // it runs therefore does not destroy the function being executed. The other events do the
        // same.
        auto h = events.CloseSck;
        if (h) h();
    };
    e.Connect = [this] {
        auto h = events.Connect;
        if (h) h();
    };
    e.ConnectionRequest = [this](int32_t requestID) {
        auto h = events.ConnectionRequest;
        if (h) h(requestID);
    };
    e.DataArrival = [this](int32_t bytesTotal) {
        auto h = events.DataArrival;
        if (h) h(bytesTotal);
    };
    e.Error = [this](SocketErrorArgs& args) {
        auto h = events.Error;
        if (h) h(args);
    };
    e.SendComplete = [this] {
        auto h = events.SendComplete;
        if (h) h();
    };
    e.SendProgress = [this](int32_t bytesSent, int32_t bytesRemaining) {
        auto h = events.SendProgress;
        if (h) h(bytesSent, bytesRemaining);
    };
}

// Defaulted here because unique_ptr needs the full CSocketCore type to delete it, and the header
// only declares the name. cmSocket is declared after `events`, so it is destroyed first, while the
// handlers its lambdas read still exist.
Socket::~Socket() = default;

int32_t Socket::RemotePort() const {
    return cmSocket->RemotePort();
}
void Socket::setRemotePort(int32_t lngPort) {
    cmSocket->setRemotePort(lngPort);
}
std::string Socket::RemoteHost() const {
    return cmSocket->RemoteHost();
}
void Socket::setRemoteHost(const std::string& strHost) {
    cmSocket->setRemoteHost(strHost);
}
std::string Socket::RemoteHostIP() const {
    return cmSocket->RemoteHostIP();
}
int32_t Socket::LocalPort() const {
    return cmSocket->LocalPort();
}
void Socket::setLocalPort(int32_t lngPort) {
    cmSocket->setLocalPort(lngPort);
}
SockState Socket::State() const {
    return cmSocket->State();
}
std::string Socket::LocalHostName() const {
    return cmSocket->LocalHostName();
}
std::string Socket::LocalIP() const {
    return cmSocket->LocalIP();
}
int32_t Socket::BytesReceived() const {
    return cmSocket->BytesReceived();
}
int32_t Socket::SocketHandle() const {
    return cmSocket->SocketHandle();
}
std::string Socket::Tag() const {
    return cmSocket->Tag();
}
void Socket::setTag(const std::string& strTag) {
    cmSocket->setTag(strTag);
}
SockProtocol Socket::Protocol() const {
    return cmSocket->Protocol();
}
void Socket::setProtocol(SockProtocol enmProtocol) {
    cmSocket->setProtocol(enmProtocol);
}

void Socket::Accept(int32_t requestID) {
    cmSocket->Accept(requestID);
}
void Socket::Listen() {
    cmSocket->Listen();
}
void Socket::Bind(const OptArg& localPort, const OptArg& localIP) {
    cmSocket->Bind(localPort, localIP);
}
void Socket::CloseSck() {
    cmSocket->CloseSck();
}

// Without maxLen the core gets a null pointer, meaning no limit was given. With it, the number
// travels in a Variant, the form the core takes.
void Socket::GetData(Variant& data, const OptArg& varType, int32_t* maxLen) {
    if (!maxLen) {
        cmSocket->GetData(data, varType, nullptr);
        return;
    }
    Variant len(*maxLen);
    cmSocket->GetData(data, varType, &len);
    // The result is copied back only if it is still an Int32; otherwise the caller's number stays
    // as it was. If 1024 goes in and the core leaves 300, the caller sees 300. An exception from
    // the core skips this step.
    if (len.is<int32_t>()) *maxLen = len.get<int32_t>();
}

// Passes maxLen in and out by the same rules as GetData.
void Socket::PeekData(Variant& data, const OptArg& varType, int32_t* maxLen) {
    if (!maxLen) {
        cmSocket->PeekData(data, varType, nullptr);
        return;
    }
    Variant len(*maxLen);
    cmSocket->PeekData(data, varType, &len);
    if (len.is<int32_t>()) *maxLen = len.get<int32_t>();
}

void Socket::Connect(const OptArg& remoteHost, const OptArg& remotePort) {
    cmSocket->Connect(remoteHost, remotePort);
}
void Socket::SendData(const Variant& data) {
    cmSocket->SendData(data);
}

// Values go in through the public setters, so the core applies its own rules to each, and an error
// it raises stops the loading there.
void Socket::ReadProperties(const PropertyBag& bag) {
    setLocalPort(savedInt32(bag.readProperty("LocalPort", Variant(int32_t(0)))));
    // The number is cast as it stands: 0 selects Tcp and 1 selects Udp.
    setProtocol(static_cast<SockProtocol>(savedInt32(bag.readProperty("Protocol", Variant(int32_t(0))))));
    setRemoteHost(savedText(bag.readProperty("RemoteHost", Variant(std::string()))));
    setRemotePort(savedInt32(bag.readProperty("RemotePort", Variant(int32_t(0)))));
    setTag(savedText(bag.readProperty("Tag", Variant(std::string()))));
}

// Names and defaults must match those in ReadProperties, or a property absent from the bag would
// come back as a different value.
void Socket::WriteProperties(PropertyBag& bag) const {
    bag.writeProperty("LocalPort", Variant(LocalPort()), Variant(int32_t(0)));
    // Stored as a plain number because ReadProperties reads it back through savedInt32.
    bag.writeProperty("Protocol", Variant(static_cast<int32_t>(Protocol())), Variant(int32_t(0)));
    bag.writeProperty("RemoteHost", Variant(RemoteHost()), Variant(std::string()));
    bag.writeProperty("RemotePort", Variant(RemotePort()), Variant(int32_t(0)));
    bag.writeProperty("Tag", Variant(Tag()), Variant(std::string()));
}

} // namespace cv::net
