// SPDX-License-Identifier: GPL-3.0-or-later
// The socket functions over Winsock. The asynchronous selection is
// WSAAsyncSelect itself: the system posts each notification to the hidden
// window of the thread that selected (MessageWindowWin32.h), whose loop hands
// it on. Winsock's own error numbers are the ones the layers above expect.
#include "platform/sockets/SocketShim.h"
#include "platform/sockets/SocketShimBackend.h"

#include "platform/eventloop/EventLoop.h"
#include "platform/eventloop/MessageWindowWin32.h"
#include "platform/sockets/HostLookup.h"
#include "platform/sockets/LoopbackGuard.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <map>

namespace cv::platform {

namespace {

// Passes the shim's calls to Winsock and keeps a table entry for each socket it opens or accepts,
// holding its guard state and its selection. Opening and accepting make the entry, closing removes
// it, and selecting needs it to be there. While the loopback guard is on, connects and datagrams
// to addresses outside 127.x.x.x are recorded instead of being handed to Winsock. A notification
// comes in under its selection's message number, and the handler finds the entry again by socket
// handle before calling notify. The table has no lock, so the calls must stay on one thread.
int fail(int number) {
    WSASetLastError(number);
    return -1;
}
int failWsa() {
    return -1; // Winsock has already set the number
}


SOCKET native(int s) {
    // SOCKET is as wide as a pointer. Going through unsigned stops sign extension in a 64-bit
    // build: an int of -2 becomes 0xFFFFFFFE, not 0xFFFFFFFFFFFFFFFE.
    return static_cast<SOCKET>(static_cast<unsigned>(s));
}

sockaddr_in toNative(const SockAddr& a) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    // Only the port changes byte order; the address is in network order on both sides.
    sin.sin_port = htons(a.port);
    sin.sin_addr.s_addr = a.address;
    return sin;
}
SockAddr fromNative(const sockaddr_in& sin) {
    return SockAddr{sin.sin_addr.s_addr, ntohs(sin.sin_port)};
}
bool isLoopback(uint32_t addressNet) {
    return (ntohl(addressNet) >> 24) == 127;
}

struct Selection {
    SocketNotify notify;
    long mask = 0;
    UINT message = 0;
};

// The selected flag is true exactly while sel.message has a registered handler and the socket is
// counted, so change these together through selectOn and dropSelection. guardedPeer has a meaning
// only while guardHeld is set.
struct SockInfo {
    bool stream = false;
    bool guardHeld = false; // the guard held back this socket's connect
    SockAddr guardedPeer;
    bool selected = false;
    Selection sel;
};

// A std::map keeps references to its entries valid while others are added or erased, so a SockInfo
// pointer lasts until its own entry is erased.
std::map<int, SockInfo>& sockets() {
    static std::map<int, SockInfo> table;
    return table;
}
SockInfo* findInfo(int s) {
    auto it = sockets().find(s);
    return it == sockets().end() ? nullptr : &it->second;
}

long nativeMask(long mask) {
    long m = 0;
    if (mask & kFdRead) m |= FD_READ;
    if (mask & kFdWrite) m |= FD_WRITE;
    if (mask & kFdAccept) m |= FD_ACCEPT;
    if (mask & kFdConnect) m |= FD_CONNECT;
    if (mask & kFdClose) m |= FD_CLOSE;
    return m;
}
uint16_t ourEvent(long event) {
    switch (event) {
    case FD_READ: return kFdRead;
    case FD_WRITE: return kFdWrite;
    case FD_ACCEPT: return kFdAccept;
    case FD_CONNECT: return kFdConnect;
    case FD_CLOSE: return kFdClose;
    // A result of 0 matches no mask, so the handler in selectOn drops an event it does not know.
    default: return 0;
    }
}

// Every selection has a message number of its own, so that a notification
// still queued for an earlier selection (or a closed socket) is dropped with
// the message number it came with.
void dropSelection(SockInfo& info) {
    // Makes a repeated call harmless and keeps the count of selected sockets balanced.
    if (!info.selected) return;
    win32::removeMessageHandler(info.sel.message);
    win32::countSelectedSocket(-1);
    info.selected = false;
    info.sel = Selection{};
}

// Replaces any selection the socket has. The old one is dropped first and is not restored if the
// new one fails, so after an error the entry holds no selection.
int selectOn(int s, SockInfo& info, SocketNotify notify, long mask) {
    dropSelection(info);
    if (mask == 0) {
        WSAAsyncSelect(native(s), win32::messageWindow(), 0, 0);
        return 0;
    }
    // The handler captures the handle and not the entry's address, because the entry may be erased
    // before a queued message arrives.
    const UINT message = win32::addMessageHandler([s](WPARAM, LPARAM lp) {
        SockInfo* i = findInfo(s);
        if (!i || !i->selected) return;
        const uint16_t event = ourEvent(WSAGETSELECTEVENT(lp));
        if (!(i->sel.mask & event)) return;
        SocketNotify n = i->sel.notify; // the handler may close the socket
        // The callback may erase the entry, so i must not be used after this call.
        if (n) n(s, event, static_cast<uint16_t>(WSAGETSELECTERROR(lp)));
    });
    if (message == 0) return fail(WSAENOBUFS);
    info.selected = true;
    info.sel.notify = std::move(notify);
    info.sel.mask = mask;
    info.sel.message = message;
    win32::countSelectedSocket(1);
    if (WSAAsyncSelect(native(s), win32::messageWindow(), message, nativeMask(mask)) != 0) {
        // The number is saved before the clean-up, whose own calls could overwrite the thread's
        // last error.
        const int err = WSAGetLastError();
        dropSelection(info);
        return fail(err);
    }
    return 0;
}

SockInfo& freshInfo(int s) {
    // The system reuses handle values. An entry left under this one must give up its handler and
    // its count before it is overwritten, or both would stay behind.
    if (SockInfo* old = findInfo(s)) dropSelection(*old);
    SockInfo& info = sockets()[s];
    info = SockInfo{};
    return info;
}

void recordSend(GuardedAttempt::Kind kind, const SockAddr& to, const void* data, size_t len) {
    GuardedAttempt attempt;
    attempt.kind = kind;
    attempt.address = inetNtoa(to.address);
    attempt.port = to.port;
    // A connect passes null data and is recorded without a payload.
    if (data) attempt.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
    recordGuardedAttempt(std::move(attempt));
}

} // namespace

int wsaFromErrno(int err) {
    // Winsock gives its own numbers; what reaches here is a C library errno.
    return err == 0 ? 0 : wsa::kSysCallFailure;
}

int socketLastError() {
    return WSAGetLastError();
}
void setSocketLastError(int number) {
    WSASetLastError(number);
}

int socketStartup() {
    WSADATA data;
    // WSAStartup returns its error number directly, whereas WSACleanup reports failure through
    // WSAGetLastError.
    return WSAStartup(MAKEWORD(2, 2), &data);
}
int socketCleanup() {
    return WSACleanup() == 0 ? 0 : WSAGetLastError();
}

int socketOpen(int type, int protocol) {
    const int nativeType = type == kSockStream ? SOCK_STREAM : type == kSockDgram ? SOCK_DGRAM : -1;
    if (nativeType < 0) return fail(wsa::kSockTypeNoSupport);
    // The library is started once for the process, as the first socket needs it.
    static const int started = socketStartup();
    // The static keeps the first result, so after a failed start each later open fails with 10093
    // without trying again.
    if (started != 0) return fail(wsa::kNotInitialised);
    // The no-inherit flag keeps child processes from holding the socket open after this process
    // closes it.
    const SOCKET s = ::WSASocketW(AF_INET, nativeType, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return failWsa();
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    const int id = static_cast<int>(s);
    freshInfo(id).stream = nativeType == SOCK_STREAM;
    // The hook runs last, when the socket is non-blocking and has its table entry, so it can
    // already use the shim's calls on it.
    if (detail::socketCreatedHook()) detail::socketCreatedHook()(id, type);
    return id;
}

int socketClose(int s) {
    // The entry goes before the handle is closed, because the system may give the same value to a
    // new socket afterwards. A handle without an entry is still closed.
    if (SockInfo* info = findInfo(s)) {
        dropSelection(*info);
        sockets().erase(s);
    }
    return ::closesocket(native(s)) == 0 ? 0 : failWsa();
}

int socketBind(int s, const SockAddr& local) {
    // Winsock lets a second socket take a bound port with SO_REUSEADDR, so it
    // is never set; a closed listener's port binds again at once anyway.
    sockaddr_in sin = toNative(local);
    return ::bind(native(s), reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 ? 0 : failWsa();
}

int socketListen(int s, int backlog) {
    return ::listen(native(s), backlog) == 0 ? 0 : failWsa();
}

int socketAccept(int s, SockAddr* peer) {
    sockaddr_in sin{};
    int len = sizeof sin;
    const SOCKET n = ::accept(native(s), reinterpret_cast<sockaddr*>(&sin), &len);
    if (n == INVALID_SOCKET) return failWsa();
    if (peer) *peer = fromNative(sin);
    const int id = static_cast<int>(n);
    SockInfo& info = freshInfo(id);
    // Accepted sockets do not pass through socketOpen, so the flag is set here.
    info.stream = true;
    // Winsock gives the accepted socket the listener's selection with the same
    // message; it gets a message of its own here.
    if (SockInfo* listener = findInfo(s); listener && listener->selected)
        selectOn(id, info, listener->sel.notify, listener->sel.mask);
    return id;
}

int socketConnect(int s, const SockAddr& remote) {
    SockInfo* info = findInfo(s);
    // A held connect looks like one still in progress: it gives -1 with 10035. Winsock never sees
    // it, so no connect notification comes from it.
    if (loopbackGuard() && !isLoopback(remote.address)) {
        recordSend(GuardedAttempt::Connect, remote, nullptr, 0);
        if (info) {
            info->guardHeld = true;
            // Later sends name no destination, so the peer is kept for their records.
            info->guardedPeer = remote;
        }
        return fail(wsa::kWouldBlock);
    }
    sockaddr_in sin = toNative(remote);
    return ::connect(native(s), reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 ? 0 : failWsa();
}

long socketSend(int s, const void* data, size_t len) {
    SockInfo* info = findInfo(s);
    // A held socket reports the full length as sent: 300 bytes given returns 300, with the data
    // recorded and nothing passed to Winsock.
    if (info && info->guardHeld) {
        recordSend(GuardedAttempt::Send, info->guardedPeer, data, len);
        detail::observeSend(s, len, static_cast<long>(len));
        return static_cast<long>(len);
    }
    const int n = ::send(native(s), static_cast<const char*>(data), static_cast<int>(len), 0);
    detail::observeSend(s, len, n);
    return n == SOCKET_ERROR ? failWsa() : n;
}

long socketSendTo(int s, const void* data, size_t len, const SockAddr& to) {
    // The guard is checked for each datagram, since each call brings its own destination.
    if (loopbackGuard() && !isLoopback(to.address)) {
        recordSend(GuardedAttempt::Send, to, data, len);
        detail::observeSend(s, len, static_cast<long>(len));
        return static_cast<long>(len);
    }
    sockaddr_in sin = toNative(to);
    const int n = ::sendto(native(s), static_cast<const char*>(data), static_cast<int>(len), 0,
                           reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    detail::observeSend(s, len, n);
    return n == SOCKET_ERROR ? failWsa() : n;
}

long socketRecv(int s, void* buf, size_t len, int flags) {
    // Only the peek flag is translated; other bits in flags are ignored.
    const int n = ::recv(native(s), static_cast<char*>(buf), static_cast<int>(len), (flags & kMsgPeek) ? MSG_PEEK : 0);
    return n == SOCKET_ERROR ? failWsa() : n;
}

long socketRecvFrom(int s, void* buf, size_t len, int flags, SockAddr* from, size_t* copied) {
    sockaddr_in sin{};
    int slen = sizeof sin;
    const int n = ::recvfrom(native(s), static_cast<char*>(buf), static_cast<int>(len),
                             (flags & kMsgPeek) ? MSG_PEEK : 0, reinterpret_cast<sockaddr*>(&sin), &slen);
    if (n == SOCKET_ERROR) {
        const int err = WSAGetLastError();
        // A datagram cut to the buffer: Winsock has copied len bytes.
        if (copied) *copied = err == WSAEMSGSIZE ? len : 0;
        // The sender is filled in for a cut datagram too. With 100 bytes arriving for a 40-byte
        // buffer, copied is 40, from is set, and the call returns -1 with 10040.
        if (err == WSAEMSGSIZE && from) *from = fromNative(sin);
        return fail(err);
    }
    if (copied) *copied = static_cast<size_t>(n);
    if (from) *from = fromNative(sin);
    return n;
}

int socketGetName(int s, SockAddr* local) {
    sockaddr_in sin{};
    int len = sizeof sin;
    if (::getsockname(native(s), reinterpret_cast<sockaddr*>(&sin), &len) != 0) return failWsa();
    if (local) *local = fromNative(sin);
    return 0;
}

int socketPeerName(int s, SockAddr* peer) {
    sockaddr_in sin{};
    int len = sizeof sin;
    if (::getpeername(native(s), reinterpret_cast<sockaddr*>(&sin), &len) != 0) return failWsa();
    if (peer) *peer = fromNative(sin);
    return 0;
}

// The option numbers of SocketShim.h are Winsock's own.
int socketSetOption(int s, int level, int option, int value) {
    if (level != kSolSocket) return fail(wsa::kNoProtoOpt);
    return ::setsockopt(native(s), SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value) == 0
               ? 0
               : failWsa();
}

int socketGetOption(int s, int level, int option, int* value) {
    if (level != kSolSocket) return fail(wsa::kNoProtoOpt);
    // Answered here without asking Winsock for the option: 65507 is the largest UDP payload over
    // IPv4, 65535 less 20 bytes of IP header and 8 of UDP header. Stream sockets fail with 10042.
    if (option == kSoMaxMsgSize) {
        int type = 0;
        int len = sizeof type;
        if (::getsockopt(native(s), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) != 0) return failWsa();
        if (type != SOCK_DGRAM) return fail(wsa::kNoProtoOpt);
        *value = 65507;
        return 0;
    }
    int v = 0;
    int len = sizeof v;
    if (::getsockopt(native(s), SOL_SOCKET, option, reinterpret_cast<char*>(&v), &len) != 0) return failWsa();
    *value = v;
    return 0;
}

int socketPendingBytes(int s, uint32_t* bytes) {
    u_long n = 0;
    if (::ioctlsocket(native(s), FIONREAD, &n) != 0) return failWsa();
    *bytes = static_cast<uint32_t>(n);
    return 0;
}

int localHostName(std::string* name) {
    // The name can be asked for before any socket is opened, and gethostname needs the library
    // started. Winsock counts starts, so the separate one in socketOpen does no harm.
    static const int started = socketStartup();
    (void)started;
    char buf[256] = {};
    // Passing one byte less than the buffer holds leaves the last zero in place, so the text is
    // always terminated.
    if (::gethostname(buf, sizeof buf - 1) != 0) return failWsa();
    *name = buf;
    return 0;
}

uint32_t inetAddr(const std::string& text) {
    return ::inet_addr(text.c_str());
}



// The loop argument is not needed, because messages go to the thread's own window. A mask of 0
// still requires a table entry, else the call fails with 10038.
int socketAsyncSelect(EventLoop&, int s, SocketNotify notify, long mask) {
    SockInfo* info = findInfo(s);
    if (!info) return fail(wsa::kNotSocket);
    return selectOn(s, *info, std::move(notify), mask);
}



} // namespace cv::platform
