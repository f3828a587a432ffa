// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sockets/SocketShim.h"
#include "platform/sockets/SocketShimBackend.h"

#include "platform/eventloop/EventLoop.h"
#include "platform/sockets/HostLookup.h"
#include "platform/sockets/LoopbackGuard.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cv::platform {

namespace {

// Gives non-blocking POSIX sockets the calling style of Windows Sockets: calls return -1 with a
// per-thread error number, and readiness arrives as one-shot notifications. A table keeps the
// phase and armed flags of each socket made here; updateInterest turns them into what the event
// loop watches, onReady turns readiness back into events, and deliver hands them to the selected
// handler. A receive or accept call arms the next read or accept event, and a send that would
// block arms the next write event. The table has no lock, so the calls that use it must stay on
// one thread.
thread_local int tLastError = 0;

int fail(int number) {
    tLastError = number;
    return -1;
}
// Use it directly after the failing call, before anything else can change errno.
int failErrno() {
    return fail(wsaFromErrno(errno));
}


// The port is converted from host order, but the address is already in network order and is copied
// as it is.
sockaddr_in toNative(const SockAddr& a) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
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

// What the shim knows of each socket it made: enough to turn readiness into
// the notifications the socket layer expects.
enum class Phase { Idle, Connecting, Connected, Listening, Dead };

// One handler's registration for a socket. Callbacks hold the descriptor and the generation, never
// a pointer to this, because the entry may be gone or replaced by the time they run.
struct Selection {
    EventLoop* loop = nullptr; // null once the loop is gone
    EventLoop::WatchId watch = 0;
    EventLoop::HookId hook = 0;
    SocketNotify notify;
    long mask = 0;
    uint64_t generation = 0;
};

struct SockInfo {
    bool stream = false;
    Phase phase = Phase::Idle;
    // Cleared just before a read or accept event is given and set again by the next receive or
    // accept call, so unread data does not cause a flood of events.
    bool readArmed = true;    // a read (or accept) notification may be given
    bool writeWanted = false; // a send gave 10035: tell when sending can resume
    bool closeGiven = false;  // the close notification was given; the stream is over
    bool guardHeld = false;   // the guard held back this socket's connect
    // The address of the held-back connect, under which later sends on this socket are recorded.
    SockAddr guardedPeer;
    bool selected = false;
    Selection sel;
};

std::map<int, SockInfo>& sockets() {
    static std::map<int, SockInfo> table;
    return table;
}

// Never reset, so a callback left over from an old selection cannot match a new one on the same
// descriptor number.
uint64_t nextGeneration = 1;

// A descriptor closed behind the shim's back may come again as a new socket;
// whatever was known of the old one goes.
SockInfo& freshInfo(int s);

SockInfo* findInfo(int s) {
    auto it = sockets().find(s);
    return it == sockets().end() ? nullptr : &it->second;
}

// The selection of s if it is still the one with this generation.
SockInfo* findSelected(int s, uint64_t generation) {
    SockInfo* info = findInfo(s);
    if (!info || !info->selected || info->sel.generation != generation) return nullptr;
    return info;
}

// Works out the loop's interest from the socket's whole state. Call it after each change to the
// phase, the armed flags or the mask; otherwise the loop keeps watching for the old state.
void updateInterest(SockInfo& info) {
    if (!info.selected || !info.sel.loop) return;
    const long mask = info.sel.mask;
    bool read = false;
    bool write = false;
    if (info.stream) {
        switch (info.phase) {
        case Phase::Listening:
            read = info.readArmed && (mask & kFdAccept);
            break;
        case Phase::Connected:
            // The end of a stream also shows as readability, so kFdClose alone is enough to watch
            // for reading.
            read = info.readArmed && !info.closeGiven && (mask & (kFdRead | kFdClose));
            write = info.writeWanted && (mask & kFdWrite);
            break;
        case Phase::Connecting:
            // The end of a connect shows as writability, whatever the mask.
            write = true;
            break;
        case Phase::Idle:
        case Phase::Dead:
            // An unconnected stream socket polls as hung up; it has nothing to say.
            break;
        }
    } else {
        read = info.readArmed && (mask & kFdRead);
        write = info.writeWanted && (mask & kFdWrite);
    }
    info.sel.loop->setReadInterest(info.sel.watch, read);
    info.sel.loop->setWriteInterest(info.sel.watch, write);
}

void deliver(int s, uint64_t generation, uint16_t event, uint16_t error) {
    // Looked up again at each delivery: a handler called a moment ago, or code run since the event
    // was posted, may have closed or reselected the socket.
    SockInfo* info = findSelected(s, generation);
    if (!info || !(info->sel.mask & event)) return;
    SocketNotify notify = info->sel.notify; // the handler may close the socket
    if (notify) notify(s, event, error);
}

// Defers the event to a later turn of the loop, so the handler does not run inside the
// socketConnect call that caused it. Without a selection at this moment the event is dropped, not
// kept.
void postNotification(SockInfo& info, int s, uint16_t event, uint16_t error) {
    if (!info.selected || !info.sel.loop) return;
    uint64_t generation = info.sel.generation;
    info.sel.loop->post([s, generation, event, error] { deliver(s, generation, event, error); });
}

void onReady(int s, uint64_t generation, bool readable, bool writable) {
    SockInfo* info = findSelected(s, generation);
    if (!info) return;
    if (writable) {
        if (info->stream && info->phase == Phase::Connecting) {
            // Writability only says that the connect has ended; SO_ERROR tells whether it
            // succeeded (0) or why it failed.
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            info->phase = err == 0 ? Phase::Connected : Phase::Dead;
            updateInterest(*info);
            // The error goes out with the event, and a failed connect gets no kFdWrite. After a
            // success the handler may close the socket, in which case the second deliver finds no
            // selection and does nothing.
            deliver(s, generation, kFdConnect, err == 0 ? 0 : static_cast<uint16_t>(wsaFromErrno(err)));
            if (err == 0) deliver(s, generation, kFdWrite, 0);
            return; // readiness to read is looked at afresh in the next round
        }
        if (info->writeWanted) {
            // Cleared before the handler runs, so that a send in the handler that blocks again can
            // set it anew.
            info->writeWanted = false;
            updateInterest(*info);
            deliver(s, generation, kFdWrite, 0);
            // The handler may have closed the socket or selected it anew, which would leave the
            // old pointer dangling or out of date.
            info = findSelected(s, generation);
            if (!info) return;
        }
    }
    if (!readable) return;
    if (!info->stream) {
        if (!info->readArmed) return;
        // Disarmed before the event is given. The handler's own receive call arms it again, and
        // disarming afterwards would undo that and silence the socket.
        info->readArmed = false;
        updateInterest(*info);
        deliver(s, generation, kFdRead, 0);
        return;
    }
    if (info->phase == Phase::Listening) {
        if (!info->readArmed) return;
        info->readArmed = false;
        updateInterest(*info);
        deliver(s, generation, kFdAccept, 0);
        return;
    }
    if (info->phase != Phase::Connected || !info->readArmed || info->closeGiven) return;
    // Data or the end of the stream: a one-byte peek tells them apart without
    // taking anything.
    char probe;
    // For a stream, 0 means the peer has finished sending. EAGAIN and EINTR give no event and
    // leave the socket armed, so the loop asks again.
    ssize_t n = ::recv(s, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        info->readArmed = false;
        updateInterest(*info);
        deliver(s, generation, kFdRead, 0);
    } else if (n == 0) {
        info->closeGiven = true;
        updateInterest(*info);
        deliver(s, generation, kFdClose, 0);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        int number = wsaFromErrno(errno);
        // Set for an orderly end and an error alike: kFdClose is given once, and the read interest
        // ends with it, since the stream would stay readable for good.
        info->closeGiven = true;
        updateInterest(*info);
        deliver(s, generation, kFdClose, static_cast<uint16_t>(number));
    }
}

void dropSelection(SockInfo& info) {
    if (!info.selected) return;
    // A null loop has been destroyed, and its watch and hook went with it.
    if (info.sel.loop) {
        info.sel.loop->unwatchSocket(info.sel.watch);
        info.sel.loop->removeDestroyHook(info.sel.hook);
    }
    info.selected = false;
    info.sel = Selection{};
}

int selectOn(EventLoop& loop, int s, SockInfo& info, SocketNotify notify, long mask) {
    // The old watch goes first, so a descriptor has one selection at a time; a mask of 0 therefore
    // just cancels.
    dropSelection(info);
    if (mask == 0) return 0;
    uint64_t generation = nextGeneration++;
    info.selected = true;
    info.sel.loop = &loop;
    info.sel.notify = std::move(notify);
    info.sel.mask = mask;
    info.sel.generation = generation;
    info.sel.watch = loop.watchSocket(s, [s, generation](bool r, bool w) { onReady(s, generation, r, w); });
    // If the loop dies first, the selection stays but loses its loop, and updateInterest and
    // dropSelection then leave the dead loop alone.
    info.sel.hook = loop.addDestroyHook([s, generation] {
        if (SockInfo* i = findSelected(s, generation)) {
            i->sel.loop = nullptr;
            i->sel.watch = 0;
            i->sel.hook = 0;
        }
    });
    updateInterest(info);
    return 0;
}

// Drops the old selection before the entry is overwritten; otherwise its watch would live on under
// the reused number.
SockInfo& freshInfo(int s) {
    if (SockInfo* old = findInfo(s)) dropSelection(*old);
    SockInfo& info = sockets()[s];
    info = SockInfo{};
    return info;
}


} // namespace

// Several errno values can share one number, for instance EBADF and ENOTSOCK; those without a case
// become kSysCallFailure.
int wsaFromErrno(int err) {
    switch (err) {
    case EINTR:
        return wsa::kInterrupted;
    case EACCES:
    case EPERM:
        return wsa::kAccess;
    case EFAULT:
        return wsa::kFault;
    case EINVAL:
        return wsa::kInvalid;
    case EMFILE:
    case ENFILE:
        return wsa::kTooManyFiles;
    case EAGAIN:
        return wsa::kWouldBlock;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
        return wsa::kWouldBlock;
#endif
    case EINPROGRESS:
        return wsa::kInProgress;
    case EALREADY:
        return wsa::kAlready;
    case ENOTSOCK:
    case EBADF:
        return wsa::kNotSocket;
    case EDESTADDRREQ:
        return wsa::kDestAddrRequired;
    case EMSGSIZE:
        return wsa::kMsgSize;
    case EPROTOTYPE:
        return wsa::kProtoType;
    case ENOPROTOOPT:
        return wsa::kNoProtoOpt;
    case EPROTONOSUPPORT:
        return wsa::kProtoNoSupport;
    case ESOCKTNOSUPPORT:
        return wsa::kSockTypeNoSupport;
    case EOPNOTSUPP:
        return wsa::kOpNotSupp;
    case EPFNOSUPPORT:
        return wsa::kPfNoSupport;
    case EAFNOSUPPORT:
        return wsa::kAfNoSupport;
    case EADDRINUSE:
        return wsa::kAddrInUse;
    case EADDRNOTAVAIL:
        return wsa::kAddrNotAvail;
    case ENETDOWN:
        return wsa::kNetDown;
    case ENETUNREACH:
        return wsa::kNetUnreach;
    case ENETRESET:
        return wsa::kNetReset;
    case ECONNABORTED:
        return wsa::kConnAborted;
    case ECONNRESET:
    case EPIPE:
        return wsa::kConnReset; // sending into a connection the peer has reset
    case ENOBUFS:
    case ENOMEM:
        return wsa::kNoBufs;
    case EISCONN:
        return wsa::kIsConn;
    case ENOTCONN:
        return wsa::kNotConn;
    case ESHUTDOWN:
        return wsa::kShutdown;
    case ETIMEDOUT:
        return wsa::kTimedOut;
    case ECONNREFUSED:
        return wsa::kConnRefused;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return wsa::kHostUnreach;
    default:
        return wsa::kSysCallFailure;
    }
}

int socketLastError() {
    return tLastError;
}
void setSocketLastError(int number) {
    tLastError = number;
}

int socketStartup() {
    return 0;
}
int socketCleanup() {
    return 0;
}

int socketOpen(int type, int protocol) {
    // Types other than stream and datagram become -1 and are refused before a descriptor is made.
    int nativeType = type == kSockStream ? SOCK_STREAM : type == kSockDgram ? SOCK_DGRAM : -1;
    if (nativeType < 0) return fail(wsa::kSockTypeNoSupport);
    int nativeProto = protocol == kIpProtoTcp   ? IPPROTO_TCP
                      : protocol == kIpProtoUdp ? IPPROTO_UDP
                                                : protocol;
    int s = ::socket(AF_INET, nativeType | SOCK_NONBLOCK | SOCK_CLOEXEC, nativeProto);
    if (s < 0) return failErrno();
    freshInfo(s).stream = nativeType == SOCK_STREAM;
    // Runs after the table entry exists, so the hook is handed a socket the shim already knows.
    if (detail::socketCreatedHook()) detail::socketCreatedHook()(s, type);
    return s;
}

int socketClose(int s) {
    if (SockInfo* info = findInfo(s)) {
        // The watch is removed while the descriptor is still open; once closed, its number may be
        // given to another socket.
        dropSelection(*info);
        sockets().erase(s);
    }
    if (::close(s) != 0) return failErrno();
    return 0;
}

int socketBind(int s, const SockAddr& local) {
    SockInfo* info = findInfo(s);
    if (info && info->stream) {
        // A listening port can be bound again right after it was closed, as
        // users of the socket layer expect; two live listeners still conflict.
        int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in sin = toNative(local);
    if (::bind(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) return failErrno();
    return 0;
}

int socketListen(int s, int backlog) {
    if (::listen(s, backlog) != 0) return failErrno();
    if (SockInfo* info = findInfo(s)) {
        // From here on readability means a waiting connection, so onReady gives kFdAccept without
        // peeking at data.
        info->phase = Phase::Listening;
        info->readArmed = true;
        updateInterest(*info);
    }
    return 0;
}

int socketAccept(int s, SockAddr* peer) {
    SockInfo* listener = findInfo(s);
    if (listener) {
        // Armed even if the accept then fails. If more connections wait, the next turn of the loop
        // gives another kFdAccept, so a handler may accept one per event.
        listener->readArmed = true;
        updateInterest(*listener);
    }
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    int n = ::accept4(s, reinterpret_cast<sockaddr*>(&sin), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (n < 0) return failErrno();
    if (peer) *peer = fromNative(sin);
    // The system may reuse a number still in the table, so leftovers of an older socket are
    // cleared first.
    SockInfo& info = freshInfo(n);
    info.stream = true;
    info.phase = Phase::Connected;
    // The accepted socket carries the listening socket's selection.
    listener = findInfo(s);
    if (listener && listener->selected && listener->sel.loop)
        selectOn(*listener->sel.loop, n, info, listener->sel.notify, listener->sel.mask);
    return n;
}

int socketConnect(int s, const SockAddr& remote) {
    SockInfo* info = findInfo(s);
    if (loopbackGuard() && !isLoopback(remote.address)) {
        GuardedAttempt attempt;
        attempt.kind = GuardedAttempt::Connect;
        attempt.address = inetNtoa(remote.address);
        attempt.port = remote.port;
        recordGuardedAttempt(std::move(attempt));
        if (info) {
            info->guardHeld = true;
            info->guardedPeer = remote;
            info->phase = Phase::Dead; // the connect never completes
            updateInterest(*info);
        }
        return fail(wsa::kWouldBlock);
    }
    sockaddr_in sin = toNative(remote);
    int rc = ::connect(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    // A datagram connect just sets the peer and finishes at once, so it has neither a phase nor a
    // notification.
    if (!info || !info->stream) return rc == 0 ? 0 : failErrno();
    if (rc == 0) {
        // Finished at once; the notifications still come from the loop.
        info->phase = Phase::Connected;
        updateInterest(*info);
        // Posted in this order, so the handler hears of the connection before it is told it can
        // write.
        postNotification(*info, s, kFdConnect, 0);
        postNotification(*info, s, kFdWrite, 0);
        return 0;
    }
    int err = errno;
    if (err == EINPROGRESS || err == EAGAIN) {
        info->phase = Phase::Connecting;
        updateInterest(*info);
        return fail(wsa::kWouldBlock);
    }
    if (err == ECONNREFUSED || err == ETIMEDOUT || err == ENETUNREACH || err == EHOSTUNREACH) {
        // A non-blocking connect reports these through its notification.
        info->phase = Phase::Dead;
        updateInterest(*info);
        postNotification(*info, s, kFdConnect, static_cast<uint16_t>(wsaFromErrno(err)));
        return fail(wsa::kWouldBlock);
    }
    // Other errors are returned directly, with the phase unchanged and no notification to follow.
    return fail(wsaFromErrno(err));
}

long socketSend(int s, const void* data, size_t len) {
    SockInfo* info = findInfo(s);
    // Decided by the earlier held-back connect and not by the guard's present setting. The full
    // length is reported as sent, so the caller carries on as if connected.
    if (info && info->guardHeld) {
        GuardedAttempt attempt;
        attempt.kind = GuardedAttempt::Send;
        attempt.address = inetNtoa(info->guardedPeer.address);
        attempt.port = info->guardedPeer.port;
        attempt.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
        recordGuardedAttempt(std::move(attempt));
        detail::observeSend(s, len, static_cast<long>(len));
        return static_cast<long>(len);
    }
    // MSG_NOSIGNAL turns a broken connection into EPIPE instead of a SIGPIPE, whose default action
    // ends the process.
    ssize_t n = ::send(s, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
        // Saved before observeSend, so that nothing called in between can change it.
        int err = errno;
        detail::observeSend(s, len, -1);
        if ((err == EAGAIN || err == EWOULDBLOCK) && info) {
            // Asks for one kFdWrite when the socket can take data again; without a blocked send,
            // none is given after the one that follows a connect.
            info->writeWanted = true;
            updateInterest(*info);
        }
        return fail(wsaFromErrno(err));
    }
    detail::observeSend(s, len, static_cast<long>(n));
    // May be less than len on a stream; the caller must send the rest itself.
    return static_cast<long>(n);
}

long socketSendTo(int s, const void* data, size_t len, const SockAddr& to) {
    // Judged for each datagram by its own destination, so one socket can have some sends performed
    // and others only recorded.
    if (loopbackGuard() && !isLoopback(to.address)) {
        GuardedAttempt attempt;
        attempt.kind = GuardedAttempt::Send;
        attempt.address = inetNtoa(to.address);
        attempt.port = to.port;
        attempt.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
        recordGuardedAttempt(std::move(attempt));
        detail::observeSend(s, len, static_cast<long>(len));
        return static_cast<long>(len);
    }
    sockaddr_in sin = toNative(to);
    ssize_t n =
        ::sendto(s, data, len, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    if (n < 0) {
        int err = errno;
        detail::observeSend(s, len, -1);
        if (err == EAGAIN || err == EWOULDBLOCK) {
            if (SockInfo* info = findInfo(s)) {
                info->writeWanted = true;
                updateInterest(*info);
            }
        }
        return fail(wsaFromErrno(err));
    }
    detail::observeSend(s, len, static_cast<long>(n));
    return static_cast<long>(n);
}

long socketRecv(int s, void* buf, size_t len, int flags) {
    int native = MSG_DONTWAIT | ((flags & kMsgPeek) ? MSG_PEEK : 0);
    ssize_t n = ::recv(s, buf, len, native);
    // Saved because updateInterest calls into the loop before errno is used.
    int err = errno;
    // Any receive call arms the next read notification.
    if (SockInfo* info = findInfo(s)) {
        // Done after failed and peeking calls too, so data left in the queue leads to another
        // kFdRead.
        info->readArmed = true;
        updateInterest(*info);
    }
    if (n < 0) return fail(wsaFromErrno(err));
    return static_cast<long>(n);
}

long socketRecvFrom(int s, void* buf, size_t len, int flags, SockAddr* from, size_t* copied) {
    sockaddr_in sin{};
    iovec iov{buf, len};
    msghdr msg{};
    msg.msg_name = &sin;
    msg.msg_namelen = sizeof sin;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    int native = MSG_DONTWAIT | ((flags & kMsgPeek) ? MSG_PEEK : 0);
    // recvmsg is used because its msg_flags tell when a datagram was cut short; the returned count
    // alone does not.
    ssize_t n = ::recvmsg(s, &msg, native);
    int err = errno;
    if (SockInfo* info = findInfo(s)) {
        info->readArmed = true;
        updateInterest(*info);
    }
    if (copied) *copied = n > 0 ? static_cast<size_t>(n) : 0;
    if (n < 0) return fail(wsaFromErrno(err));
    if (from) *from = fromNative(sin);
    // A 1000-byte datagram read into 512 bytes fills the buffer, sets *copied to 512 and *from to
    // the sender, and still fails with kMsgSize. The output arguments are therefore set before
    // this test.
    if (msg.msg_flags & MSG_TRUNC) return fail(wsa::kMsgSize);
    return static_cast<long>(n);
}

int socketGetName(int s, SockAddr* local) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&sin), &len) != 0) return failErrno();
    if (local) *local = fromNative(sin);
    return 0;
}

int socketPeerName(int s, SockAddr* peer) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&sin), &len) != 0) return failErrno();
    if (peer) *peer = fromNative(sin);
    return 0;
}

namespace {
// Gives -1 for options that are not passed on, which both callers report as kNoProtoOpt.
int nativeOption(int option) {
    switch (option) {
    case kSoBroadcast:
        return SO_BROADCAST;
    case kSoSndBuf:
        return SO_SNDBUF;
    case kSoRcvBuf:
        return SO_RCVBUF;
    default:
        return -1;
    }
}
} // namespace

int socketSetOption(int s, int level, int option, int value) {
    int native = nativeOption(option);
    if (level != kSolSocket || native < 0) return fail(wsa::kNoProtoOpt);
    if (::setsockopt(s, SOL_SOCKET, native, &value, sizeof value) != 0) return failErrno();
    return 0;
}

int socketGetOption(int s, int level, int option, int* value) {
    if (level != kSolSocket) return fail(wsa::kNoProtoOpt);
    // Answered here without a system option, and for datagram sockets only.
    if (option == kSoMaxMsgSize) {
        int type = 0;
        socklen_t len = sizeof type;
        if (::getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return failErrno();
        if (type != SOCK_DGRAM) return fail(wsa::kNoProtoOpt);
        // The largest UDP payload over IPv4: 65535 less the IP and UDP headers.
        *value = 65507;
        return 0;
    }
    int native = nativeOption(option);
    if (native < 0) return fail(wsa::kNoProtoOpt);
    int v = 0;
    socklen_t len = sizeof v;
    if (::getsockopt(s, SOL_SOCKET, native, &v, &len) != 0) return failErrno();
    *value = v;
    return 0;
}

int socketPendingBytes(int s, uint32_t* bytes) {
    int n = 0;
    // On Linux, FIONREAD gives the unread bytes of a stream, but for UDP the size of the next
    // datagram only.
    if (::ioctl(s, FIONREAD, &n) != 0) return failErrno();
    *bytes = n < 0 ? 0 : static_cast<uint32_t>(n);
    return 0;
}

int localHostName(std::string* name) {
    char buf[256] = {};
    // One byte is held back from the zeroed buffer, so the name ends in a null even if it was cut.
    if (::gethostname(buf, sizeof buf - 1) != 0) return failErrno();
    *name = buf;
    return 0;
}

uint32_t inetAddr(const std::string& text) {
    return ::inet_addr(text.c_str());
}



int socketAsyncSelect(EventLoop& loop, int s, SocketNotify notify, long mask) {
    SockInfo* info = findInfo(s);
    // Only sockets opened or accepted through the shim have an entry; any other descriptor is
    // refused.
    if (!info) return fail(wsa::kNotSocket);
    return selectOn(loop, s, *info, std::move(notify), mask);
}



} // namespace cv::platform
