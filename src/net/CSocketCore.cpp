// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/CSocketCore.h"

#include "base/AppError.h"
#include "base/Cp1251.h"
#include "base/NumberText.h"
#include "net/modSocketCore.h"
#include "platform/sockets/HostLookup.h"
#include "platform/desktop/MessageBox.h"
#include "platform/sockets/SocketShim.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace cv::net {

namespace pf = cv::platform;

namespace {

// Runs a TCP or UDP socket as a state machine driven by calls from its owner and by notifications
// from modSocketCore. Notifications enter through WndProc, which passes them to PostSocket or
// HostLookupDone; these move state_ on, fill or drain the buffers and raise the events. Failures
// take two ways: a call that cannot go on throws AppError, while ReportFailure sets the Failed
// state and raises the Error event. An event handler may destroy the object, so after raising one
// the code touches no member unless the raise function returned true. An incoming connection is
// first held by a stand-by object and then handed over in Accept.
constexpr int32_t kErrInvalidState = 40020;
constexpr int32_t kErrArgument = 40014;
constexpr int32_t kErrUnsupportedType = 40018;
constexpr int32_t kErrWrongState = 40006;
constexpr int32_t kErrOutOfMemory = 7;

const char* const kTextInvalidState = "Invalid operation at current state";
const char* const kTextArgument =
    "The argument passed to a function was not in the correct format or in the specified range.";
const char* const kTextInvalidArgument = "Invalid argument";
const char* const kTextUnsupportedType = "Unsupported variant type.";
const char* const kTextWrongState =
    "Wrong protocol or connection state for the requested transaction or request";

// StartHostLookup is given the pointer to this block without its size, so the size must cover
// whatever a look-up writes there.
constexpr size_t kLookupBlockSize = 1024;

// These helpers add the "CSocketCore." prefix themselves, so they take the bare method name;
// ReportFailure takes the full name.
[[noreturn]] void raiseInvalidState(const std::string& source) {
    throw AppError(kErrInvalidState, kTextInvalidState, "CSocketCore." + source);
}
[[noreturn]] void raiseArgument(const std::string& source) {
    throw AppError(kErrArgument, kTextArgument, "CSocketCore." + source);
}
[[noreturn]] void raiseUnsupported(const std::string& source) {
    throw AppError(kErrUnsupportedType, kTextUnsupportedType, "CSocketCore." + source);
}
[[noreturn]] void raiseWrongState(const std::string& source) {
    throw AppError(kErrWrongState, kTextWrongState, "CSocketCore." + source);
}
// A system failure: its number and text from the service's table.
[[noreturn]] void raiseSystem(int32_t number, const std::string& source) {
    throw AppError(number, modSocketCore::SocketErrorText(number), "CSocketCore." + source);
}

// Boolean, Date and Text do not count as numbers here. numericValue adds numeric text on top of
// this.
bool isNumberKind(const Variant& v) {
    switch (v.kind()) {
    case VarKind::Int16:
    case VarKind::Int32:
    case VarKind::Single:
    case VarKind::Double:
    case VarKind::Currency:
    case VarKind::Byte:
        return true;
    default:
        return false;
    }
}

double numberOf(const Variant& v) {
    switch (v.kind()) {
    case VarKind::Int16:
        return v.get<int16_t>();
    case VarKind::Int32:
        return v.get<int32_t>();
    case VarKind::Single:
        return v.get<float>();
    case VarKind::Double:
        return v.get<double>();
    case VarKind::Currency:
        // Currency is a whole number of ten-thousandths: a scaled value of 12345 is 1.2345.
        return static_cast<double>(v.get<Currency>().scaled) / 10000.0;
    case VarKind::Byte:
        return v.get<uint8_t>();
    default:
        // Also the result for a kind that is no number, so callers check isNumberKind first where
        // the difference matters.
        return 0;
    }
}

// A number, or a text that reads as one; nothing for any other kind.
std::optional<double> numericValue(const Variant& v) {
    if (isNumberKind(v)) return numberOf(v);
    if (v.kind() == VarKind::Text) {
        // Text that does not parse is reported as "no number" rather than as the parser's error,
        // so that callers can raise an error with their own source name.
        try {
            return parseLocaleDouble(v.get<std::string>());
        } catch (const AppError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string textOf(const Variant& v) {
    switch (v.kind()) {
    case VarKind::Text:
        return v.get<std::string>();
    case VarKind::Boolean:
        return v.get<bool>() ? "True" : "False";
    case VarKind::Empty:
        return std::string();
    default:
        // Kinds without a text form give an empty string, which BindInternal reads as "use this
        // machine's own address".
        return isNumberKind(v) ? formatGeneral(numberOf(v)) : std::string();
    }
}

template <class T> void appendLE(Bytes& out, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    // The wire form is little-endian; so is every machine this runs on, but
    // say so rather than rely on it.
    if constexpr (std::endian::native == std::endian::big) std::reverse(raw, raw + sizeof(T));
    // The int16_t value 258 is appended as the bytes 02 01.
    out.insert(out.end(), raw, raw + sizeof(T));
}

template <class T> T readLE(const Bytes& in) {
    uint8_t raw[sizeof(T)];
    // Reads sizeof(T) bytes without a check; RecvData calls fromWire only once it has at least
    // fixedSize(kind) bytes.
    std::memcpy(raw, in.data(), sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(raw, raw + sizeof(T));
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

// The byte form of a value; nothing for a kind that has none.
std::optional<Bytes> toWire(const Variant& data) {
    // Numbers go out in their fixed width, with no type mark and no length, so the receiver has to
    // know which kind to ask for. fromWire and fixedSize must stay in step with the widths chosen
    // here.
    Bytes out;
    switch (data.kind()) {
    case VarKind::Byte:
        out.push_back(data.get<uint8_t>());
        break;
    case VarKind::Int16:
        appendLE<int16_t>(out, data.get<int16_t>());
        break;
    case VarKind::Int32:
        appendLE<int32_t>(out, data.get<int32_t>());
        break;
    case VarKind::Single:
        appendLE<float>(out, data.get<float>());
        break;
    case VarKind::Double:
        appendLE<double>(out, data.get<double>());
        break;
    case VarKind::Currency:
        appendLE<int64_t>(out, data.get<Currency>().scaled);
        break;
    case VarKind::Date:
        appendLE<double>(out, data.get<DateTime>().toOleDate());
        break;
    case VarKind::Boolean:
        // True travels as -1, the bytes FF FF, in two bytes. On the way back a nonzero value
        // counts as True.
        appendLE<int16_t>(out, data.get<bool>() ? int16_t(-1) : int16_t(0));
        break;
    case VarKind::Text: {
        // Text is sent as its Windows-1251 bytes, without a terminator or a length.
        std::string bytes = toCp1251(data.get<std::string>());
        out.assign(bytes.begin(), bytes.end());
        break;
    }
    case VarKind::ByteArray:
        out = data.get<Bytes>();
        break;
    default:
        return std::nullopt;
    }
    return out;
}

size_t fixedSize(VarKind kind) {
    switch (kind) {
    case VarKind::Byte:
        return 1;
    case VarKind::Int16:
        return 2;
    case VarKind::Int32:
        return 4;
    case VarKind::Boolean:
        return 2;
    case VarKind::Single:
        return 4;
    case VarKind::Double:
        return 8;
    case VarKind::Date:
        return 8;
    case VarKind::Currency:
        return 8;
    default:
        // Zero marks a kind without a fixed size; RecvData turns it into the "unsupported type"
        // error.
        return 0;
    }
}

Variant fromWire(VarKind kind, const Bytes& b) {
    switch (kind) {
    case VarKind::Byte:
        return Variant(b[0]);
    case VarKind::Int16:
        return Variant(readLE<int16_t>(b));
    case VarKind::Int32:
        return Variant(readLE<int32_t>(b));
    case VarKind::Boolean:
        return Variant(readLE<int16_t>(b) != 0);
    case VarKind::Single:
        return Variant(readLE<float>(b));
    case VarKind::Double:
        return Variant(readLE<double>(b));
    case VarKind::Date:
        return Variant(DateTime::fromOleDate(readLE<double>(b)));
    case VarKind::Currency:
        return Variant(Currency{readLE<int64_t>(b)});
    default:
        return Variant();
    }
}

std::optional<VarKind> kindFromNumber(const Variant& v) {
    auto n = numericValue(v);
    // A type number must be whole: 3 gives Int32, 3.5 gives nothing.
    if (!n || *n != std::floor(*n)) return std::nullopt;
    switch (static_cast<int64_t>(*n)) {
    case 2:
        return VarKind::Int16;
    case 3:
        return VarKind::Int32;
    case 4:
        return VarKind::Single;
    case 5:
        return VarKind::Double;
    case 6:
        return VarKind::Currency;
    case 7:
        return VarKind::Date;
    case 8:
        return VarKind::Text;
    case 11:
        return VarKind::Boolean;
    case 17:
        return VarKind::Byte;
    case 8209:
        return VarKind::ByteArray;
    default:
        return std::nullopt;
    }
}

// A whole port number from a number or numeric text, halves to even.
std::optional<int64_t> portNumber(const Variant& v) {
    auto n = numericValue(v);
    if (!n) return std::nullopt;
    // Numbers no port could have come back as -1 instead of nothing, so callers report a bad
    // argument and not an unsupported type. The limit also keeps the conversion to int64_t within
    // range.
    if (!std::isfinite(*n)) return int64_t(-1);
    // With the default rounding mode 80.5 becomes 80 and 81.5 becomes 82; 65535.5 becomes 65536,
    // which the callers refuse.
    double r = std::nearbyint(*n);
    if (r < -1e12 || r > 1e12) return int64_t(-1);
    return static_cast<int64_t>(r);
}

} // namespace

// ---- creation and destruction ----

CSocketCore::CSocketCore() {
    // Paired with FinalizeProcesses in the destructor, which runs there after the look-ups and the
    // socket are dealt with.
    modSocketCore::InitiateProcesses();
}

CSocketCore::~CSocketCore() {
    // Nothing here may throw out of a destructor; a failure on the way out has
    // no one to tell.
    try {
        CancelHostLookups();
    } catch (...) {
    }
    // A stand-by shares its handle with the object that accepts the connection, or with the
    // service, and closing it here would cut that connection.
    if (!standby_) {
        try {
            DestroySocket();
        } catch (...) {
        }
    }
    try {
        modSocketCore::FinalizeProcesses();
    } catch (...) {
    }
}

// ---- events ----

#define CV_RAISE(handler, ...)                                                                               \
    do {                                                                                                     \
        std::weak_ptr<int> alive = life_;                                                                    \
        auto h = events.handler;                                                                             \
        if (h) h(__VA_ARGS__);                                                                               \
        return !alive.expired();                                                                             \
    } while (0)

// The raise functions share one pattern. A weak pointer to life_ is taken before the call and the
// handler is copied, so a handler may replace itself or destroy this object while it runs. False
// means the object is gone, and the caller must return without touching a member. An event without
// a handler returns true.
bool CSocketCore::raiseCloseSck() {
    CV_RAISE(CloseSck);
}
bool CSocketCore::raiseConnect() {
    CV_RAISE(Connect);
}
bool CSocketCore::raiseConnectionRequest(int32_t requestID) {
    CV_RAISE(ConnectionRequest, requestID);
}
bool CSocketCore::raiseDataArrival(int32_t bytesTotal) {
    CV_RAISE(DataArrival, bytesTotal);
}
bool CSocketCore::raiseSendComplete() {
    CV_RAISE(SendComplete);
}
bool CSocketCore::raiseSendProgress(int32_t sent, int32_t remaining) {
    CV_RAISE(SendProgress, sent, remaining);
}

#undef CV_RAISE

bool CSocketCore::ReportFailure(int32_t number, const std::string& source) {
    // The state changes before the event, so a handler that reads it sees Failed and may close the
    // socket.
    state_ = SockState::Failed;
    std::string description = modSocketCore::SocketErrorText(number);
    // The message box is off by default and appears only if this is false once the handler has
    // run.
    bool cancelDisplay = true;
    SocketErrorArgs args{
        static_cast<int16_t>(number), description, 0, source, std::string(), 0, cancelDisplay};
    // From the handler call on, only locals are used, because the handler may have destroyed this
    // object. The result tells the caller whether it still exists.
    std::weak_ptr<int> alive = life_;
    auto h = events.Error;
    if (h) h(args);
    if (!cancelDisplay) {
        // The table's text, not a description a handler may have changed.
        pf::MessageBoxRequest box;
        box.text = modSocketCore::SocketErrorText(number);
        box.title = source;
        box.buttons = pf::MsgButtons::Ok;
        pf::showMessageBox(box);
    }
    return !alive.expired();
}

// ---- properties ----

void CSocketCore::setRemotePort(int32_t value) {
    // A UDP socket has no fixed partner, so its remote port and host may change in every state;
    // for TCP they are settled once the connection begins.
    if (!isUdp() && state_ != SockState::Closed) raiseInvalidState("RemotePort");
    if (value < 0 || value > 65535) raiseArgument("RemotePort");
    remotePort_ = value;
}

void CSocketCore::setRemoteHost(const std::string& value) {
    if (!isUdp() && state_ != SockState::Closed) raiseInvalidState("RemoteHost");
    remoteHost_ = value;
}

void CSocketCore::setLocalPort(int32_t value) {
    // The port takes effect when the socket is bound, so it can be set only while closed. Zero
    // leaves the choice to the system.
    if (state_ != SockState::Closed) raiseInvalidState("LocalPort");
    if (value < 0 || value > 65535) raiseArgument("LocalPort");
    localPort_ = value;
}

void CSocketCore::setProtocol(SockProtocol value) {
    // SocketExists picks the kind of system socket from the protocol when it opens one, so the
    // protocol may not change afterwards.
    if (state_ != SockState::Closed) raiseInvalidState("Protocol");
    protocol_ = value;
}

std::string CSocketCore::LocalHostName() const {
    return GetLocalHostName();
}

std::string CSocketCore::LocalIP() const {
    if (state_ == SockState::Open || state_ == SockState::Listening) return boundIP_;
    return GetLocalIP();
}

int32_t CSocketCore::BytesReceived() const {
    // TCP data has already been moved to recvBuffer_ by OnRead, while UDP data stays in the system
    // until it is read, so the two are counted in different places.
    if (!isUdp()) return static_cast<int32_t>(recvBuffer_.size());
    return PendingBytes();
}

// ---- notifications ----

intptr_t CSocketCore::WndProc(intptr_t, uint32_t uMsg, uintptr_t wParam, intptr_t lParam) {
    // A notification packs two 16-bit values into lParam, the event in the low half and the error
    // in the high half: 0x274D0010 gives event 0x0010 and error 0x274D. For a look-up only the
    // error half is used, and wParam carries the request number.
    const auto param = static_cast<uint32_t>(lParam);
    const auto low = static_cast<uint16_t>(param & 0xFFFF);
    const auto high = static_cast<uint16_t>(param >> 16);
    try {
        if (uMsg == modSocketCore::LookupDoneMessage)
            HostLookupDone(static_cast<int32_t>(wParam), high);
        else if (uMsg == modSocketCore::SocketEventMessage)
            PostSocket(low, high);
    } catch (...) {
        // An error while handling a notification ends that handling; no
        // caller waits for it.
    }
    return 0;
}

void CSocketCore::PostSocket(uint16_t event, uint16_t error) {
    // An error replaces the event itself: a failed connect, for instance, reaches the Error event
    // and not OnConnectNotification.
    if (error != 0) {
        ReportFailure(error, "CSocketCore.PostSocket");
        return;
    }
    switch (event) {
    case pf::kFdRead:
        OnRead();
        break;
    case pf::kFdWrite:
        // Only bytes left over from a send that would have blocked are waiting here; SendData
        // sends at once when nothing is queued.
        if (state_ == SockState::Connected && !sendBuffer_.empty()) SendBuffered();
        break;
    case pf::kFdAccept:
        OnAcceptNotification();
        break;
    case pf::kFdConnect:
        OnConnectNotification();
        break;
    case pf::kFdClose:
        OnCloseNotification();
        break;
    default:
        break;
    }
}

// ---- the OS socket ----

bool CSocketCore::SocketExists() {
    // Opens the system socket on first need and does nothing when there is one. False means the
    // failure has already gone out through the Error event, so callers just return, and must not
    // touch members since the handler may have destroyed the object.
    if (socketHandle_ != -1) return true;
    int s = isUdp() ? pf::socketOpen(pf::kSockDgram, pf::kIpProtoUdp)
                    : pf::socketOpen(pf::kSockStream, pf::kIpProtoTcp);
    if (s < 0) {
        ReportFailure(pf::socketLastError(), "CSocketCore.SocketExists");
        return false;
    }
    socketHandle_ = s;
    // The chunk sizes are read before the socket is registered, so they are known when the first
    // notification arrives.
    ProcessOptions();
    modSocketCore::RegisterSocket(socketHandle_, this, true);
    return true;
}

void CSocketCore::DestroySocket() {
    // -1 stands for "no socket", which makes a second call harmless. The handle is given up only
    // after a close that succeeded; a failed one sets Failed and throws.
    if (socketHandle_ == -1) return;
    if (pf::socketClose(socketHandle_) != 0) {
        state_ = SockState::Failed;
        raiseSystem(pf::socketLastError(), "DestroySocket");
    }
    modSocketCore::DropSocket(socketHandle_);
    socketHandle_ = -1;
}

void CSocketCore::CloseSck() {
    if (socketHandle_ == -1) return;
    // Look-ups are cancelled first so that no late answer connects a socket being closed. The
    // remote host and port and the local port survive, so the object can connect again with the
    // same settings; the buffers, the bound port and the peer's address do not.
    state_ = SockState::Closing;
    CancelHostLookups();
    DestroySocket();
    boundPort_ = 0;
    remoteHostIP_.clear();
    recvBuffer_.clear();
    sendBuffer_.clear();
    sendChunk_ = 0;
    recvChunk_ = 0;
    state_ = SockState::Closed;
}

void CSocketCore::CancelHostLookups() {
    // The map is emptied before the service is called, so HostLookupDone finds no request that is
    // being cancelled.
    auto records = std::move(pendingLookups_);
    pendingLookups_.clear();
    for (const auto& [k, record] : records) {
        pf::cancelHostLookup(static_cast<uint32_t>(record.request));
        modSocketCore::EndHostLookup(record.request);
    }
    // Freed after the requests are cancelled, because they were given the address of this buffer.
    FreeHostBuffer();
}

void CSocketCore::AllocHostBuffer() {
    // The non-throwing form leaves a null pointer when memory is short, which ResolveIfHostname
    // checks so that it can set Failed and raise its own error.
    lookupBuffer_.reset(new (std::nothrow) std::byte[kLookupBlockSize]);
}

void CSocketCore::FreeHostBuffer() {
    lookupBuffer_.reset();
}

bool CSocketCore::BindInternal(const OptArg& localPort, const OptArg& localIP) {
    // Open means bound already, which lets SendData and Listen call this without checking first.
    if (state_ == SockState::Open) return true;
    // A port argument overrides localPort_. The arguments are checked before a socket is opened,
    // so a bad one leaves no socket behind.
    int64_t port = localPort_;
    if (localPort) {
        auto p = portNumber(*localPort);
        if (!p) raiseUnsupported("BindInternal");
        if (*p < 0 || *p > 65535) raiseArgument("BindInternal");
        port = *p;
    }
    // No address argument binds to every interface; an empty one binds to the machine's own
    // address.
    std::string text = "0.0.0.0";
    if (localIP) {
        std::string local = GetLocalIP();
        std::string given = textOf(*localIP);
        text = given.empty() ? local : given;
    }
    Address a = HostToAddress(text);
    if (a.error != 0) throw AppError(kErrArgument, kTextInvalidArgument, "CSocketCore.BindInternal");
    if (!SocketExists()) return false;
    if (pf::socketBind(socketHandle_, pf::SockAddr{a.address, static_cast<uint16_t>(port)}) != 0)
        raiseSystem(pf::socketLastError(), "BindInternal");
    boundIP_ = a.text;
    // A fixed port is remembered in localPort_. For port 0 the system chooses, and its choice goes
    // to boundPort_ while localPort_ stays 0, so after a close the next bind lets the system
    // choose again.
    if (port != 0) {
        localPort_ = static_cast<int32_t>(port);
    } else {
        boundPort_ = BoundLocalPort();
        if (boundPort_ == -1) {
            boundPort_ = 0;
            raiseSystem(pf::socketLastError(), "BindInternal");
        }
    }
    return true;
}

CSocketCore::Address CSocketCore::HostToAddress(const std::string& host) const {
    Address a;
    // Failures come back in a.error and are not thrown, because the callers raise different
    // errors. The empty host gets a number of its own, which SendBufferedDataUDP tells apart from
    // a name that was not found.
    if (host.empty()) {
        a.error = pf::wsa::kAfNoSupport;
        return a;
    }
    const std::string ansi = toCp1251(host);
    uint32_t addr = pf::inetAddr(ansi);
    if (addr != pf::kInaddrNone) {
        // A dotted address keeps the caller's text; a looked-up name gets the dotted form of the
        // address found.
        a.text = host;
        a.address = addr;
        return a;
    }
    // A blocking look-up: the hosts file answers "localhost" at once, a name
    // server may take its time.
    addr = pf::hostByName(ansi);
    if (addr == pf::kInaddrNone) {
        a.error = pf::socketLastError();
        return a;
    }
    a.text = pf::inetNtoa(addr);
    a.address = addr;
    return a;
}

std::string CSocketCore::GetLocalHostName() const {
    std::string name;
    if (pf::localHostName(&name) != 0) raiseSystem(pf::socketLastError(), "GetLocalHostName");
    return fromCp1251(name);
}

std::string CSocketCore::GetLocalIP() const {
    // Goes through the machine's name, so the result depends on how that name resolves and not on
    // the interface a connection uses.
    uint32_t addr = pf::hostByName(toCp1251(GetLocalHostName()));
    if (addr == pf::kInaddrNone) raiseSystem(pf::socketLastError(), "GetLocalIP");
    return pf::inetNtoa(addr);
}

int32_t CSocketCore::BoundLocalPort() const {
    pf::SockAddr local;
    // -1 marks a failure, since 0 could be taken for a port; the caller then reads the system
    // error.
    if (pf::socketGetName(socketHandle_, &local) != 0) return -1;
    return local.port;
}

bool CSocketCore::ReadPeer(int32_t handle, int32_t& port, std::string& ip, std::string& host) {
    pf::SockAddr peer;
    // On failure the three outputs are cleared. On success host is left as it was, because no
    // reverse look-up is made.
    if (pf::socketPeerName(handle, &peer) != 0) {
        port = 0;
        ip.clear();
        host.clear();
        return false;
    }
    port = peer.port;
    ip = pf::inetNtoa(peer.address);
    return true;
}

void CSocketCore::Bind(const OptArg& localPort, const OptArg& localIP) {
    if (state_ != SockState::Closed) raiseInvalidState("Bind");
    // BindInternal leaves the state alone, so each caller sets the one that suits it: Open here,
    // Connecting or Listening elsewhere.
    if (BindInternal(localPort, localIP)) state_ = SockState::Open;
}

// ---- sending and receiving ----

void CSocketCore::ProcessOptions() {
    // Runs for a new socket and again in Accept, where the socket comes from the system's accept.
    // UDP is allowed to broadcast and takes its chunk sizes from the largest message; TCP takes
    // them from the system's receive and send buffers.
    if (isUdp()) {
        pf::socketSetOption(socketHandle_, pf::kSolSocket, pf::kSoBroadcast, 1);
        int maxMsg = 0;
        if (pf::socketGetOption(socketHandle_, pf::kSolSocket, pf::kSoMaxMsgSize, &maxMsg) != 0)
            raiseSystem(pf::socketLastError(), "ProcessOptions");
        recvChunk_ = sendChunk_ = maxMsg;
    } else {
        int v = 0;
        if (pf::socketGetOption(socketHandle_, pf::kSolSocket, pf::kSoRcvBuf, &v) != 0)
            raiseSystem(pf::socketLastError(), "ProcessOptions");
        recvChunk_ = v;
        if (pf::socketGetOption(socketHandle_, pf::kSolSocket, pf::kSoSndBuf, &v) != 0)
            raiseSystem(pf::socketLastError(), "ProcessOptions");
        sendChunk_ = v;
    }
}

void CSocketCore::SendData(const Variant& data) {
    // TCP needs a finished connection, whereas a UDP socket is opened and bound on demand by the
    // first send.
    if (!isUdp()) {
        if (state_ != SockState::Connected) raiseWrongState("SendData");
    } else {
        if (!SocketExists()) return;
        if (!BindInternal(std::nullopt, std::nullopt)) return;
        state_ = SockState::Open;
    }
    std::optional<Bytes> bytes = toWire(data);
    if (!bytes) raiseUnsupported("SendData");
    // An empty value sends nothing, not even an empty datagram, though a UDP socket has been
    // opened by now.
    if (bytes->empty()) return;
    // Bytes still queued on a connected TCP socket mean an earlier send is waiting for the write
    // notification. The new bytes then just join the end, which keeps the order, and PostSocket
    // sends them.
    const bool wasEmpty = sendBuffer_.empty();
    sendBuffer_.insert(sendBuffer_.end(), bytes->begin(), bytes->end());
    if (wasEmpty) SendBuffered();
}

void CSocketCore::SendBuffered() {
    if (isUdp())
        SendBufferedDataUDP();
    else
        SendBufferedData();
}

void CSocketCore::SendBufferedData() {
    int64_t total = 0;
    long last = 0;
    // The fallback size is used when the system reported no usable buffer size.
    const size_t chunk = sendChunk_ > 0 ? static_cast<size_t>(sendChunk_) : size_t(8192);
    // Sends piece by piece until the buffer is empty or the system takes no more. If 20000 bytes
    // go out fully in pieces of 8192, the pieces are 8192, 8192 and 3616, followed by
    // SendProgress(20000, 0) and SendComplete. If the second piece would block, SendProgress(8192,
    // 11808) is raised and the rest waits.
    while (!sendBuffer_.empty() && last != -1) {
        const size_t pieceLen = std::min(sendBuffer_.size(), chunk);
        last = pf::socketSend(socketHandle_, sendBuffer_.data(), pieceLen);
        if (last != -1) {
            total += last;
            if (static_cast<size_t>(last) >= sendBuffer_.size()) {
                sendBuffer_.clear();
                // Either handler may destroy the object, hence the returns. One that queues more
                // data is served as well, since the loop tests the buffer again.
                if (!raiseSendProgress(static_cast<int32_t>(total), 0)) return;
                total = 0;
                if (!raiseSendComplete()) return;
            } else {
                sendBuffer_.erase(sendBuffer_.begin(), sendBuffer_.begin() + last);
            }
            continue;
        }
        const int err = pf::socketLastError();
        if (err == pf::wsa::kWouldBlock) {
            // Progress is reported only if something was sent in this round. The result may be
            // ignored because nothing is touched afterwards.
            if (total > 0)
                raiseSendProgress(static_cast<int32_t>(total), static_cast<int32_t>(sendBuffer_.size()));
            return; // the rest goes at the next write notification
        }
        ReportFailure(err, "CSocketCore.SendBufferedData");
        return;
    }
}

void CSocketCore::SendBufferedDataUDP() {
    // The host is resolved for each send, so a changed RemoteHost takes effect at once; a name,
    // unlike a dotted address, may block here.
    Address a = HostToAddress(remoteHost_);
    if (a.error != 0) {
        // Data that has no destination is dropped, otherwise it would be glued to the front of the
        // next datagram.
        sendBuffer_.clear();
        if (a.error == pf::wsa::kAfNoSupport) raiseSystem(pf::wsa::kAfNoSupport, "SendBufferedDataUDP");
        throw AppError(kErrArgument, kTextInvalidArgument, "CSocketCore.SendBufferedDataUDP");
    }
    // The whole buffer becomes one datagram. It is emptied before the send, so a failed datagram
    // is not sent again, and the Error handler finds an empty buffer. UDP raises neither
    // SendProgress nor SendComplete.
    Bytes datagram = std::move(sendBuffer_);
    sendBuffer_.clear();
    const pf::SockAddr to{a.address, static_cast<uint16_t>(remotePort_)};
    if (pf::socketSendTo(socketHandle_, datagram.data(), datagram.size(), to) < 0)
        ReportFailure(pf::socketLastError(), "CSocketCore.SendBufferedDataUDP");
}

int32_t CSocketCore::RecvDataToBuffer() {
    // One call to the system, at most one chunk; the bytes are added behind those not yet read.
    // The returned 0 means that nothing was added, and OnRead then raises no DataArrival.
    const size_t chunk = recvChunk_ > 0 ? static_cast<size_t>(recvChunk_) : size_t(65536);
    Bytes block(chunk);
    long n = pf::socketRecv(socketHandle_, block.data(), chunk, 0);
    if (n < 0) {
        state_ = SockState::Failed;
        raiseSystem(pf::socketLastError(), "RecvDataToBuffer");
    }
    if (n > 0) recvBuffer_.insert(recvBuffer_.end(), block.begin(), block.begin() + n);
    return static_cast<int32_t>(n);
}

void CSocketCore::OnRead() {
    if (!isUdp()) {
        if (state_ != SockState::Connected) return;
        // The event carries the total waiting, not just the new part: 100 unread bytes and 50 new
        // ones give 150.
        if (RecvDataToBuffer() >= 1) raiseDataArrival(static_cast<int32_t>(recvBuffer_.size()));
        return;
    }
    if (state_ != SockState::Open) return;
    // Handle and counter are remembered before the event, because the handler may read the
    // datagram, or close this socket and open another one, and either must stop the discard below.
    const int32_t handle = socketHandle_;
    const uint64_t takenBefore = datagramsTaken_;
    const int32_t p = PendingBytes();
    // Nothing pending raises no event but still goes on to the discard, which takes an empty
    // datagram off the queue.
    if (p > 0 && !raiseDataArrival(p)) return;
    // A datagram the handler left unread is dropped, so that it does not come
    // back with every notification. One the handler did read is not followed
    // by a second drop: that would lose the next datagram, which no one has
    // seen yet and which brings its own notification.
    if (datagramsTaken_ != takenBefore) return;
    if (socketHandle_ == handle && state_ == SockState::Open) DiscardDatagram();
}

int32_t CSocketCore::PendingBytes() const {
    // A missing socket and a failed query both count as nothing pending.
    if (socketHandle_ == -1) return 0;
    uint32_t n = 0;
    if (pf::socketPendingBytes(socketHandle_, &n) != 0) return 0;
    return static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX));
}

void CSocketCore::DiscardDatagram() {
    uint8_t one = 0;
    // A single byte is enough: receiving takes the whole datagram off the queue and what does not
    // fit is lost. The counter goes up as in TakeBytes, so OnRead can tell that a handler already
    // removed one.
    pf::socketRecvFrom(socketHandle_, &one, 1, 0, nullptr, nullptr);
    ++datagramsTaken_;
}

void CSocketCore::GetData(Variant& data, const OptArg& varType, Variant* maxLen) {
    ReceiveCall(data, false, varType, maxLen);
}

void CSocketCore::PeekData(Variant& data, const OptArg& varType, Variant* maxLen) {
    ReceiveCall(data, true, varType, maxLen);
}

void CSocketCore::ReceiveCall(Variant& data, bool peek, const OptArg& varType, Variant* maxLen) {
    const char* source = peek ? "PeekData" : "GetData";
    // Checks the state and maxLen for GetData and PeekData, then leaves the reading to RecvData. A
    // UDP call with nothing pending returns with data unchanged.
    if (isUdp()) {
        if (state_ != SockState::Open) raiseWrongState(source);
        if (PendingBytes() == 0) return;
    } else {
        // A stand-by may be read in other states as well: the peer may have closed already,
        // leaving it in Closing, and Accept still has to collect its bytes. Peeking has no such
        // exception.
        const bool allowed =
            peek ? state_ == SockState::Connected : (state_ == SockState::Connected || standby_);
        if (!allowed) raiseWrongState(source);
    }
    if (maxLen) {
        if (!isNumberKind(*maxLen)) {
            // A maxLen that holds no number is an output: it receives the number of bytes waiting,
            // and that is then the limit.
            const int32_t available = isUdp() ? PendingBytes() : static_cast<int32_t>(recvBuffer_.size());
            *maxLen = Variant(available);
        } else if (numberOf(*maxLen) < 0) {
            raiseArgument(source);
        }
    }
    RecvData(data, peek, varType, maxLen, source);
}

void CSocketCore::RecvData(Variant& data, bool peek, const OptArg& varType, Variant* maxLen, const char*) {
    const size_t available = isUdp() ? static_cast<size_t>(PendingBytes()) : recvBuffer_.size();
    VarKind kind = VarKind::ByteArray;
    // The kind already held by data wins over varType, and a byte array is the default. A caller
    // passing a variable with an Int32 in it gets four bytes read as an Int32, whatever varType
    // says.
    if (!data.isEmpty()) {
        kind = data.kind();
    } else if (varType) {
        auto k = kindFromNumber(*varType);
        if (!k) raiseUnsupported("RecvData");
        kind = *k;
    }
    int32_t error = 0;
    if (kind == VarKind::Text || kind == VarKind::ByteArray) {
        const Variant empty = kind == VarKind::Text ? Variant(std::string()) : Variant(Bytes());
        size_t count = available;
        if (!maxLen) {
            if (available == 0) {
                data = empty;
                return;
            }
        } else {
            const double m = numberOf(*maxLen);
            // With a limit of zero TCP keeps its bytes for later and returns an empty value. For
            // UDP the datagram is dropped and the call fails with kMsgSize, after data has been
            // set.
            if (m <= 0 || available == 0) {
                data = empty;
                if (isUdp()) {
                    DiscardDatagram();
                    raiseSystem(pf::wsa::kMsgSize, "RecvData");
                }
                return;
            }
            // The limit is capped while still a double, so a huge value does not overflow in the
            // conversion.
            count = std::min<size_t>(available, static_cast<size_t>(std::min(m, 2147483647.0)));
        }
        Bytes bytes = TakeBytes(count, peek, error);
        if (kind == VarKind::Text)
            data = Variant(fromCp1251(std::string(bytes.begin(), bytes.end())));
        else
            data = Variant(std::move(bytes));
    } else {
        const size_t size = fixedSize(kind);
        if (size == 0) raiseUnsupported("RecvData");
        // Too few bytes for the kind leave both data and the waiting bytes alone: with 3 bytes
        // buffered a request for an Int32 takes nothing, and it can be repeated when more arrive.
        if (available < size) return;
        Bytes bytes = TakeBytes(size, peek, error);
        if (bytes.size() >= size) data = fromWire(kind, bytes);
    }
    // Thrown only after data was set. If 40 bytes are asked of a 100-byte datagram and the system
    // reports kMsgSize, the caller has the first 40 bytes as well as the error.
    if (error != 0) raiseSystem(error, "RecvData");
}

Bytes CSocketCore::TakeBytes(size_t n, bool peek, int32_t& error) {
    error = 0;
    if (!isUdp()) {
        // TCP is served from the front of recvBuffer_ and cannot fail; a peek copies without
        // erasing.
        n = std::min(n, recvBuffer_.size());
        Bytes out(recvBuffer_.begin(), recvBuffer_.begin() + static_cast<std::ptrdiff_t>(n));
        if (!peek)
            recvBuffer_.erase(recvBuffer_.begin(), recvBuffer_.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }
    Bytes block(n);
    pf::SockAddr from;
    from.address = pf::kInaddrNone;
    size_t copied = 0;
    long rc = pf::socketRecvFrom(socketHandle_, block.data(), n, peek ? pf::kMsgPeek : 0, &from, &copied);
    if (rc < 0) error = pf::socketLastError();
    // A datagram larger than the block reports kMsgSize but has been delivered in part, so it
    // counts as received.
    const bool tookDatagram = rc >= 0 || error == pf::wsa::kMsgSize;
    if (tookDatagram) {
        // The sender becomes the remote port and address, for a peek too. Later sends use this
        // remotePort_, while their host still comes from remoteHost_, which is not changed here.
        remotePort_ = from.port;
        remoteHostIP_ = pf::inetNtoa(from.address);
        if (!peek) ++datagramsTaken_;
    }
    // Only the datagram's own bytes: a block larger than the datagram would
    // otherwise end in zero bytes that were never sent.
    block.resize(std::min(copied, n));
    return block;
}

// ---- connecting and host look-up ----

void CSocketCore::Connect(const OptArg& remoteHost, const OptArg& remotePort) {
    if (state_ != SockState::Closed) raiseInvalidState("Connect");
    // Given arguments overwrite the properties and stay in force; those left out fall back on the
    // values set earlier.
    if (remoteHost) remoteHost_ = textOf(*remoteHost);
    if (remotePort) {
        auto p = portNumber(*remotePort);
        if (!p) raiseUnsupported("Connect");
        if (*p < 1 || *p > 65535) raiseArgument("Connect");
        remotePort_ = static_cast<int32_t>(*p);
    }
    if (!SocketExists()) return;
    // UDP makes no connection: binding is enough, and the state goes straight to Open without a
    // Connect event.
    if (protocol_ == SockProtocol::Udp) {
        if (BindInternal(std::nullopt, std::nullopt)) state_ = SockState::Open;
        return;
    }
    // A dotted address connects at once. For a name this returns nothing, and the connection goes
    // on in HostLookupDone when the answer arrives.
    std::optional<uint32_t> address = ResolveIfHostname(remoteHost_, 0);
    if (address) ConnectToIP(address, 0);
}

std::optional<uint32_t> CSocketCore::ResolveIfHostname(const std::string& host, int32_t destination) {
    // No address returned means either that a look-up is under way or that its start failed and
    // was reported; in both cases the caller has nothing more to do.
    uint32_t addr = pf::inetAddr(toCp1251(host));
    if (addr != pf::kInaddrNone) return addr;
    state_ = SockState::ResolvingHost;
    AllocHostBuffer();
    if (!lookupBuffer_) {
        state_ = SockState::Failed;
        throw AppError(kErrOutOfMemory, "Out of memory", "CSocketCore.ResolveIfHostname");
    }
    int32_t request = modSocketCore::StartHostLookup(host, lookupBuffer_.get(), this);
    // Request number 0 means the look-up did not start. The destination kept with the request
    // tells HostLookupDone what to do with the answer; 0 stands for connecting.
    if (request != 0) {
        pendingLookups_["R" + std::to_string(request)] = LookupRecord{request, destination};
        return std::nullopt;
    }
    FreeHostBuffer();
    ReportFailure(pf::socketLastError(), "CSocketCore.ResolveIfHostname");
    return std::nullopt;
}

void CSocketCore::HostLookupDone(int32_t request, int32_t error) {
    // Late answers are ignored: the socket may have been closed since, or the request is no longer
    // in the map.
    if (state_ != SockState::ResolvingHost) return;
    auto it = pendingLookups_.find("R" + std::to_string(request));
    if (it == pendingLookups_.end()) return;
    // Copied before the erase, which invalidates the iterator. The request is removed before
    // ConnectToIP runs, because that may raise Error and a handler may close or destroy the
    // object.
    const int32_t destination = it->second.destination;
    pendingLookups_.erase(it);
    modSocketCore::EndHostLookup(request);
    if (error == 0) {
        state_ = SockState::HostResolved;
        // The answer lies in the look-up buffer, so the address has to be taken out before the
        // buffer is freed.
        uint32_t address = pf::hostEntryFirstAddress(lookupBuffer_.get());
        FreeHostBuffer();
        if (destination == 0) ConnectToIP(address, 0);
    } else {
        FreeHostBuffer();
        if (destination == 0) ConnectToIP(std::nullopt, error);
    }
}

void CSocketCore::ConnectToIP(std::optional<uint32_t> address, int32_t error) {
    // A failed look-up ends here, as an Error event rather than an exception, since no caller is
    // waiting for it.
    if (error != 0) {
        ReportFailure(error, "CSocketCore.ConnectToIP");
        return;
    }
    if (!BindInternal(std::nullopt, std::nullopt)) return;
    // Set before the connect call, because OnConnectNotification ignores a notification that comes
    // in another state.
    state_ = SockState::Connecting;
    const pf::SockAddr to{address.value_or(pf::kInaddrNone), static_cast<uint16_t>(remotePort_)};
    // Even an immediate success does not set Connected; that is left to the notification, so the
    // Connect event is raised in one place.
    if (pf::socketConnect(socketHandle_, to) == 0) return;
    const int err = pf::socketLastError();
    if (err == pf::wsa::kWouldBlock) return; // the normal case: the connect notification follows
    if (err == pf::wsa::kAddrNotAvail) raiseSystem(err, "ConnectToIP");
    ReportFailure(err, "CSocketCore.ConnectToIP");
}

void CSocketCore::OnConnectNotification() {
    if (state_ != SockState::Connecting) return;
    int32_t port = 0;
    std::string ip, host;
    // The port and address are replaced by what the system reports for the peer; if it reports
    // none, the old values stay. The host name is not touched.
    if (ReadPeer(socketHandle_, port, ip, host)) {
        remotePort_ = port;
        remoteHostIP_ = ip;
    }
    // Set before the event so that the handler can call SendData at once.
    state_ = SockState::Connected;
    raiseConnect();
}

void CSocketCore::OnCloseNotification() {
    if (state_ != SockState::Connected) return;
    // The system socket stays open and the object stays in Closing until CloseSck is called or the
    // object is destroyed.
    state_ = SockState::Closing;
    raiseCloseSck();
}

// ---- listening and accepting ----

void CSocketCore::Listen() {
    // Open is allowed because Bind may come first; BindInternal then returns at once and keeps
    // that address and port.
    if (state_ != SockState::Closed && state_ != SockState::Open) raiseInvalidState("Listen");
    if (!SocketExists()) return;
    if (!BindInternal(std::nullopt, std::nullopt)) return;
    if (pf::socketListen(socketHandle_, 5) != 0) raiseSystem(pf::socketLastError(), "Listen");
    state_ = SockState::Listening;
}

void CSocketCore::OnAcceptNotification() {
    if (state_ != SockState::Listening) return;
    const int n = pf::socketAccept(socketHandle_, nullptr);
    if (n < 0) raiseSystem(pf::socketLastError(), "PostSocket");
    try {
        modSocketCore::HoldAccepted(n);
    } catch (...) {
        // Without a stand-by object nobody could ever claim or close it.
        pf::socketClose(n);
        modSocketCore::DropSocket(n);
        modSocketCore::DropAccepted(n);
        throw;
    }
    // During the event the listener's own remote fields describe the caller, so that a handler can
    // look at them before it decides.
    const int32_t savedPort = remotePort_;
    const std::string savedHost = remoteHost_;
    const std::string savedIP = remoteHostIP_;
    ReadPeer(n, remotePort_, remoteHostIP_, remoteHost_);
    const bool stillHere = raiseConnectionRequest(n);
    // Put back only if the object still exists and still listens. A handler may have closed the
    // listener and accepted the connection with this same object, and then the fields belong to
    // that connection.
    if (stillHere && state_ == SockState::Listening) {
        remotePort_ = savedPort;
        remoteHost_ = savedHost;
        remoteHostIP_ = savedIP;
    }
    // Still held after the event means that no one accepted the connection, so it is closed. This
    // uses just the local handle and the service, since the object itself may be gone.
    if (modSocketCore::HasAccepted(n)) {
        pf::socketClose(n);
        modSocketCore::DropSocket(n);
        modSocketCore::DropAccepted(n);
    }
}

void CSocketCore::Accept(int32_t requestID) {
    if (state_ != SockState::Closed) raiseInvalidState("Accept");
    // Two kinds of caller come here. A connection already held is being claimed by its final
    // owner; one that the service is holding at this moment makes this object its stand-by.
    const bool offered = modSocketCore::HasAccepted(requestID);
    if (!offered && modSocketCore::HasSocket(requestID)) raiseWrongState("Accept");
    // Only the connection the service is holding right now may become a
    // stand-by: any other handle is not ours to adopt (a stale number may
    // already belong to another descriptor), and closing it later would close
    // someone else's.
    if (!offered && modSocketCore::HandleBeingHeld() != requestID) raiseWrongState("Accept");
    protocol_ = SockProtocol::Tcp;
    socketHandle_ = requestID;
    standby_ = !offered; // set first: a stand-by never closes the socket, even if this fails
    ProcessOptions();
    // A stand-by only registers itself and collects data and a close notification until the owner
    // claims the connection.
    if (!offered) {
        state_ = SockState::Connected;
        modSocketCore::RegisterSocket(requestID, this, false);
        return;
    }
    // The local pointer keeps the stand-by alive to the end of this call, as its data is still
    // needed. Dropping it from the service's list marks the connection as claimed, so
    // OnAcceptNotification does not close it.
    std::shared_ptr<CSocketCore> s = modSocketCore::TakeAccepted(requestID);
    modSocketCore::DropAccepted(requestID);
    pf::SockAddr local;
    if (pf::socketGetName(socketHandle_, &local) != 0) {
        // The stand-by object goes at the end of this call; the route must not
        // lead to it then. This object keeps the socket, so CloseSck closes it.
        const int err = pf::socketLastError();
        modSocketCore::RetargetSocket(requestID, this);
        raiseSystem(err, "Accept");
    }
    boundPort_ = local.port;
    boundIP_ = pf::inetNtoa(local.address);
    ReadPeer(socketHandle_, remotePort_, remoteHostIP_, remoteHost_);
    state_ = SockState::Connected;
    // Bytes that arrived before the claim are in the stand-by's buffer and no longer in the
    // system, so they have to be moved over here.
    if (s && s->BytesReceived() > 0) {
        Variant all{Bytes()};
        s->GetData(all);
        recvBuffer_ = all.get<Bytes>();
    }
    // From here on notifications reach this object. It is done after the move, so the earlier
    // bytes are in front of those still to come.
    modSocketCore::RetargetSocket(requestID, this);
    // The notification for the moved bytes went to the stand-by, so the event is raised here;
    // without it the owner would not learn of them until more data came.
    if (!recvBuffer_.empty() && !raiseDataArrival(static_cast<int32_t>(recvBuffer_.size()))) return;
    // The same holds for a close seen by the stand-by: it is passed on after the data, in the
    // order in which an ordinary connection would report it.
    if (s && s->State() == SockState::Closing) {
        state_ = SockState::Closing;
        raiseCloseSck();
    }
}

} // namespace cv::net
