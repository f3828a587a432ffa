// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Variant.h"
#include "net/Socket.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace cv::net {

// One asynchronous IPv4 socket, TCP or UDP. The user sets properties, calls
// methods and receives events; the notifications of the operating system
// arrive through the socket service (modSocketCore), which calls WndProc.
//
// Every method and property runs on the event loop's thread. A failing
// operation throws AppError (number, description, source "CSocketCore.<Name>");
// failures that no caller waits for are reported through the Error event
// (the state becomes Failed). Event handlers run inside the method or
// notification that raises them and may call back into the object, or
// destroy it.
class CSocketCore {
public:
    CSocketCore();
    ~CSocketCore();
    CSocketCore(const CSocketCore&) = delete;
    CSocketCore& operator=(const CSocketCore&) = delete;

    SocketEvents events;

    // Properties.
    int32_t RemotePort() const { return remotePort_; }
    void setRemotePort(int32_t value);
    std::string RemoteHost() const { return remoteHost_; }
    void setRemoteHost(const std::string& value);
    std::string RemoteHostIP() const { return remoteHostIP_; }
    int32_t LocalPort() const { return boundPort_ != 0 ? boundPort_ : localPort_; }
    void setLocalPort(int32_t value);
    std::string LocalHostName() const;
    SockState State() const { return state_; }
    int32_t BytesReceived() const;
    std::string LocalIP() const;
    int32_t SocketHandle() const { return socketHandle_; }
    std::string Tag() const { return tag_; }
    void setTag(const std::string& value) { tag_ = value; }
    SockProtocol Protocol() const { return protocol_; }
    void setProtocol(SockProtocol value);

    // Methods.
    void Bind(const OptArg& localPort = std::nullopt, const OptArg& localIP = std::nullopt);
    void CloseSck();
    void SendData(const Variant& data);
    // varType is a VarKind number. maxLen (null = absent) is in and out: a
    // maxLen that is not a number is replaced by everything available.
    void GetData(Variant& data, const OptArg& varType = std::nullopt, Variant* maxLen = nullptr);
    void PeekData(Variant& data, const OptArg& varType = std::nullopt, Variant* maxLen = nullptr);
    void Connect(const OptArg& remoteHost = std::nullopt, const OptArg& remotePort = std::nullopt);
    void Listen();
    void Accept(int32_t requestID);

    // The service's entry for a routed notification; returns 0.
    intptr_t WndProc(intptr_t hwnd, uint32_t uMsg, uintptr_t wParam, intptr_t lParam);

    // Made by the service for an accepted connection; does not own its socket.
    bool isStandby() const { return standby_; }
    // Bytes that SendData accepted and the system has not taken yet.
    size_t pendingSendBytes() const { return sendBuffer_.size(); }
    int32_t sendChunkSize() const { return sendChunk_; }

private:
    struct LookupRecord {
        int32_t request = 0;
        int32_t destination = 0;
    };
    struct Address {
        std::string text;
        int32_t error = 0;
        uint32_t address = 1;
    };

    bool isUdp() const { return protocol_ != SockProtocol::Tcp; }

    // Raises the Error event and, if a handler asked for it, shows the box.
    // False when a handler destroyed the object.
    bool ReportFailure(int32_t number, const std::string& source);
    void PostSocket(uint16_t event, uint16_t error);
    bool SocketExists();
    void DestroySocket();
    void CancelHostLookups();
    void AllocHostBuffer();
    void FreeHostBuffer();
    bool BindInternal(const OptArg& localPort, const OptArg& localIP);
    Address HostToAddress(const std::string& host) const;
    std::string GetLocalHostName() const;
    std::string GetLocalIP() const;
    int32_t BoundLocalPort() const;
    // Success leaves host as it is; a failure empties all three.
    bool ReadPeer(int32_t handle, int32_t& port, std::string& ip, std::string& host);

    void ProcessOptions();
    void SendBuffered();
    void SendBufferedData();
    void SendBufferedDataUDP();
    int32_t RecvDataToBuffer();
    void OnRead();
    void RecvData(Variant& data, bool peek, const OptArg& varType, Variant* maxLen, const char* source);
    Bytes TakeBytes(size_t n, bool peek, int32_t& error);
    int32_t PendingBytes() const;
    void DiscardDatagram();
    void ReceiveCall(Variant& data, bool peek, const OptArg& varType, Variant* maxLen);

    std::optional<uint32_t> ResolveIfHostname(const std::string& host, int32_t destination);
    void HostLookupDone(int32_t request, int32_t error);
    void ConnectToIP(std::optional<uint32_t> address, int32_t error);
    void OnConnectNotification();
    void OnCloseNotification();
    void OnAcceptNotification();

    // Event raising: each returns false when a handler destroyed the object,
    // after which the caller must not touch any member.
    bool raiseCloseSck();
    bool raiseConnect();
    bool raiseConnectionRequest(int32_t requestID);
    bool raiseDataArrival(int32_t bytesTotal);
    bool raiseSendComplete();
    bool raiseSendProgress(int32_t sent, int32_t remaining);

    int32_t socketHandle_ = -1;
    SockState state_ = SockState::Closed;
    std::string tag_;
    std::string remoteHost_;
    int32_t remotePort_ = 0;
    std::string remoteHostIP_;
    int32_t localPort_ = 0;
    int32_t boundPort_ = 0;
    std::string boundIP_;
    SockProtocol protocol_ = SockProtocol::Tcp;
    std::unique_ptr<std::byte[]> lookupBuffer_;
    int32_t sendChunk_ = 0;
    int32_t recvChunk_ = 0;
    Bytes sendBuffer_;
    Bytes recvBuffer_;
    bool standby_ = false;
    std::map<std::string, LookupRecord> pendingLookups_;

    // Counts the datagrams that reads took, so that the read notification
    // knows whether its handler took the one it was told about.
    uint64_t datagramsTaken_ = 0;
    // Expires when the object is destroyed; handlers may destroy it.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace cv::net
