// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace cv::platform {

class EventLoop;

// The socket functions the socket layer relies on, over BSD sockets, IPv4 only.
// Every failing call returns -1 (or the value named at the call) and leaves a
// Windows Sockets error number for socketLastError(), so that the layers above
// keep the system's own numbers and texts. Sockets are non-blocking from the
// moment they are made: nothing here ever waits, except the name look-ups that
// say so.
//
// All calls are for the loop's thread only; the asynchronous host look-up
// (HostLookup.h) has its own worker.

// Windows Sockets error numbers.
namespace wsa {
inline constexpr int kInterrupted = 10004;
inline constexpr int kAccess = 10013;
inline constexpr int kFault = 10014;
inline constexpr int kInvalid = 10022;
inline constexpr int kTooManyFiles = 10024;
inline constexpr int kWouldBlock = 10035;
inline constexpr int kInProgress = 10036;
inline constexpr int kAlready = 10037;
inline constexpr int kNotSocket = 10038;
inline constexpr int kDestAddrRequired = 10039;
inline constexpr int kMsgSize = 10040;
inline constexpr int kProtoType = 10041;
inline constexpr int kNoProtoOpt = 10042;
inline constexpr int kProtoNoSupport = 10043;
inline constexpr int kSockTypeNoSupport = 10044;
inline constexpr int kOpNotSupp = 10045;
inline constexpr int kPfNoSupport = 10046;
inline constexpr int kAfNoSupport = 10047;
inline constexpr int kAddrInUse = 10048;
inline constexpr int kAddrNotAvail = 10049;
inline constexpr int kNetDown = 10050;
inline constexpr int kNetUnreach = 10051;
inline constexpr int kNetReset = 10052;
inline constexpr int kConnAborted = 10053;
inline constexpr int kConnReset = 10054;
inline constexpr int kNoBufs = 10055;
inline constexpr int kIsConn = 10056;
inline constexpr int kNotConn = 10057;
inline constexpr int kShutdown = 10058;
inline constexpr int kTimedOut = 10060;
inline constexpr int kConnRefused = 10061;
inline constexpr int kHostUnreach = 10065;
inline constexpr int kNotInitialised = 10093;
inline constexpr int kSysCallFailure = 10107; // any OS error without a closer number
inline constexpr int kHostNotFound = 11001;
inline constexpr int kTryAgain = 11002;
inline constexpr int kNoRecovery = 11003;
inline constexpr int kNoData = 11004;
} // namespace wsa

// The Windows Sockets number for an errno value.
int wsaFromErrno(int err);
// The number of the last failing call on this thread.
int socketLastError();
void setSocketLastError(int number);

// Socket kinds and option names as the socket layer names them.
inline constexpr int kSockStream = 1;
inline constexpr int kSockDgram = 2;
inline constexpr int kIpProtoTcp = 6;
inline constexpr int kIpProtoUdp = 17;
inline constexpr int kSolSocket = 0xFFFF;
inline constexpr int kSoBroadcast = 0x0020;
inline constexpr int kSoSndBuf = 0x1001;
inline constexpr int kSoRcvBuf = 0x1002;
inline constexpr int kSoMaxMsgSize = 0x2003;
inline constexpr int kMsgPeek = 2;
inline constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;

// An IPv4 endpoint: the address in network byte order, the port in host order.
struct SockAddr {
    uint32_t address = 0;
    uint16_t port = 0;
};

// Library start and stop. There is nothing to start on this platform; both
// give 0.
int socketStartup();
int socketCleanup();

// Returns the new socket's handle, or -1.
int socketOpen(int type, int protocol);
int socketClose(int s);
int socketBind(int s, const SockAddr& local);
int socketListen(int s, int backlog);
// Returns the accepted socket, or -1 (10035 when no connection waits). The new
// socket carries the listening socket's asynchronous selection.
int socketAccept(int s, SockAddr* peer);
// Non-blocking: a connect that has not finished gives -1 with 10035 and ends
// with a connect notification (a refusal arrives there too).
int socketConnect(int s, const SockAddr& remote);
// Returns the bytes taken, or -1 (10035 when the system takes nothing now; a
// write notification follows when sending can resume).
long socketSend(int s, const void* data, size_t len);
long socketSendTo(int s, const void* data, size_t len, const SockAddr& to);
// Stream receive: the bytes read, 0 when the peer has finished, or -1.
long socketRecv(int s, void* buf, size_t len, int flags);
// Datagram receive: the bytes copied into buf, or -1. A datagram longer than
// len is cut to len bytes, *copied still tells how many were copied, and the
// call fails with 10040. `from` is filled whenever a datagram was taken.
long socketRecvFrom(int s, void* buf, size_t len, int flags, SockAddr* from, size_t* copied = nullptr);
int socketGetName(int s, SockAddr* local);
int socketPeerName(int s, SockAddr* peer);
// Options of level kSolSocket. kSoMaxMsgSize reads the largest datagram.
int socketSetOption(int s, int level, int option, int value);
int socketGetOption(int s, int level, int option, int* value);
// FIONREAD: the bytes waiting (for a datagram socket, the size of the next
// datagram). Returns 0 or -1.
int socketPendingBytes(int s, uint32_t* bytes);

// The local host's name; returns 0 or -1.
int localHostName(std::string* name);
// inet_addr: the dotted text as an address in network byte order, or
// kInaddrNone.
uint32_t inetAddr(const std::string& text);
// inet_ntoa: the four bytes as unsigned decimals joined by ".".
std::string inetNtoa(uint32_t address);
// Blocking look-up of a host name (gethostbyname): the first IPv4 address in
// network byte order, or kInaddrNone with an 1100x number. A dotted address
// never blocks. While the loopback guard is on, only numeric addresses, the
// local names and the hosts file are consulted, so that no query leaves the
// machine.
uint32_t hostByName(const std::string& name);

// Asynchronous selection (the notifications of WSAAsyncSelect), made from
// readiness on the event loop:
//   read 1     while data waits; re-armed by the next receive call
//   write 2    when sending can resume after a send gave 10035, and once after
//              a connect succeeded
//   accept 8   while a connection waits; re-armed by the next accept call
//   connect 16 when a connect finished, with its error (10061 for a refusal)
//   close 32   when the peer has finished sending (or reset: 10054)
// A notification is delivered to `notify` from the loop, never from inside the
// call that caused it. Closing the socket or selecting again drops every
// notification still on the way.
inline constexpr uint16_t kFdRead = 1;
inline constexpr uint16_t kFdWrite = 2;
inline constexpr uint16_t kFdAccept = 8;
inline constexpr uint16_t kFdConnect = 16;
inline constexpr uint16_t kFdClose = 32;

using SocketNotify = std::function<void(int socket, uint16_t event, uint16_t error)>;
// A mask of 0 cancels the selection. Returns 0 or -1 (10038 for an unknown
// socket).
int socketAsyncSelect(EventLoop& loop, int s, SocketNotify notify, long mask);

// Tests: called with every socket right after it is made (to set a small send
// buffer, for example), and with every send and sendto the shim performs.
using SocketCreatedHook = std::function<void(int socket, int type)>;
using SendObserver = std::function<void(int socket, size_t length, long result)>;
SocketCreatedHook setSocketCreatedHook(SocketCreatedHook hook);
SendObserver setSendObserver(SendObserver observer);

} // namespace cv::platform
