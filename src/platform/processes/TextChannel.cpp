// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/processes/TextChannel.h"

#include "platform/eventloop/EventLoop.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace cv::platform {

namespace {

// A stalled peer may hold a connection open without ever finishing its text;
// beyond this many the oldest is dropped, so stalls cannot pile up.
constexpr size_t kMaxPendingConnections = 16;
// Two programs answering each other's texts from inside their handlers nest
// one send in another; a loop of such answers is cut off here.
constexpr int kMaxSendDepth = 8;
// Handles are the process id times this plus a sequence number, so that two
// processes never pick the same one and a stale name of ours is recognisable.
constexpr int64_t kHandlesPerProcess = 64;

constexpr uint8_t kStatusProcessed = 0;
constexpr uint8_t kStatusHandlerFailed = 1;

std::atomic<uint32_t> g_sequence{0};

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int newSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

std::string handlePath(const std::string& folder, ChannelHandle handle) {
    return folder + "/" + std::to_string(handle);
}

// Someone answers under this name: a connect succeeds, or the backlog is full.
bool nameIsLive(const std::string& path) {
    sockaddr_un addr;
    if (!fillAddress(path, addr)) return false;
    int fd = newSocket();
    if (fd < 0) return true; // cannot tell; do not take the name away from anybody
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int err = errno;
    ::close(fd);
    return rc == 0 || err == EAGAIN || err == EINPROGRESS;
}

// The names of this process's open receivers. A process that ends through
// exit() without unwinding (the window system's library does that when the
// display goes away) runs no destructor; the hook removes the names then, so
// that no socket file outlives its process.
struct LiveNames {
    std::mutex mutex;
    std::set<std::string> paths;
};

LiveNames& liveNames() {
    // Never destroyed: the exit hook may run after the static destructors.
    static LiveNames* names = new LiveNames;
    return *names;
}

void removeLiveNamesAtExit() {
    LiveNames& names = liveNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    for (const auto& path : names.paths)
        ::unlink(path.c_str());
    names.paths.clear();
}

void rememberName(const std::string& path) {
    static std::once_flag hook;
    std::call_once(hook, [] { std::atexit(removeLiveNamesAtExit); });
    LiveNames& names = liveNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    names.paths.insert(path);
}

void forgetName(const std::string& path) {
    LiveNames& names = liveNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    names.paths.erase(path);
}

// The process a handle's name belongs to (see kHandlesPerProcess), or 0 when
// the file name is not a handle's.
pid_t ownerOfName(const char* name) {
    if (name[0] < '1' || name[0] > '9') return 0;
    int64_t handle = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9' || handle > INT32_MAX) return 0;
        handle = handle * 10 + (*c - '0');
    }
    if (handle > INT32_MAX) return 0;
    return static_cast<pid_t>(handle / kHandlesPerProcess);
}

// Removes the receiver names that processes now gone left in the folder (a
// run that was killed cannot remove its own). Only sockets of ours whose
// process no longer exists are taken; a process that lives keeps its names,
// whatever it is doing with them.
void clearLeftovers(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(d)) {
        const pid_t owner = ownerOfName(e->d_name);
        if (owner <= 0 || owner == self) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

long peerUid(int fd) {
#if defined(SO_PEERCRED)
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
    return static_cast<long>(cred.uid);
#else
    uid_t uid;
    gid_t gid;
    if (::getpeereid(fd, &uid, &gid) != 0) return -1;
    return static_cast<long>(uid);
#endif
}

} // namespace

const char* sendResultName(SendResult r) {
    switch (r) {
    case SendResult::Delivered:
        return "Delivered";
    case SendResult::NoReceiver:
        return "NoReceiver";
    case SendResult::TooLong:
        return "TooLong";
    case SendResult::Refused:
        return "Refused";
    case SendResult::Timeout:
        return "Timeout";
    case SendResult::Failed:
        return "Failed";
    }
    return "?";
}

struct TextChannel::Receiver {
    int fd = -1;
    std::string path;
    TextHandler handler;
    EventLoop::WatchId watch = 0;
};

struct TextChannel::Connection {
    int fd = -1;
    ChannelHandle receiver = 0;
    std::string buffer; // the length header, then the text
    EventLoop::WatchId watch = 0;
};

TextChannel::TextChannel(EventLoop* loop, TextChannelOptions options) : loop_(loop), options_(options) {}

TextChannel::~TextChannel() {
    while (!connections_.empty())
        dropConnection(connections_.begin()->first);
    while (!receivers_.empty())
        closeReceiver(receivers_.begin()->first);
}

std::string TextChannel::folder(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::string();
    };
    std::string dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        dir = std::string(runtime) + "/calorvane";
    else
        dir = "/tmp/calorvane-" + std::to_string(::geteuid());

    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot create " + dir + ": " + std::strerror(errno));
    // lstat, not stat: a symbolic link planted in place of the folder would
    // lead our names somewhere else.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return fail("cannot inspect " + dir + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail(dir + " is not a folder");
    if (st.st_uid != ::geteuid()) return fail(dir + " belongs to another user");
    if ((st.st_mode & 077) != 0) return fail(dir + " is open to other users");
    return dir;
}

ChannelHandle TextChannel::openReceiver(TextHandler handler, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return ChannelHandle(0);
    };
    std::string dir = folder(error);
    if (dir.empty()) return 0;
    // Once per folder and process, before the first name of ours is made.
    static std::set<std::string> cleared;
    if (cleared.insert(dir).second) clearLeftovers(dir);

    int64_t base = static_cast<int64_t>(::getpid()) * kHandlesPerProcess;
    if (base + kHandlesPerProcess > INT32_MAX) return fail("process id too large for a handle");

    for (int64_t attempt = 0; attempt < kHandlesPerProcess; ++attempt) {
        auto handle = static_cast<ChannelHandle>(base + g_sequence.fetch_add(1) % kHandlesPerProcess);
        std::string path = handlePath(dir, handle);
        sockaddr_un addr;
        if (!fillAddress(path, addr)) return fail("channel folder path too long: " + dir);

        int fd = newSocket();
        if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
        int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (rc != 0 && errno == EADDRINUSE) {
            // The name is derived from our own process id, so it is either one
            // of our live receivers or left behind by an earlier process that
            // had our id and died without removing it.
            if (nameIsLive(path)) {
                ::close(fd);
                continue;
            }
            ::unlink(path.c_str());
            rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }
        if (rc != 0 || ::listen(fd, 16) != 0) {
            std::string why = std::string("bind ") + path + ": " + std::strerror(errno);
            ::close(fd);
            return fail(why);
        }

        auto r = std::make_unique<Receiver>();
        r->fd = fd;
        r->path = path;
        rememberName(path);
        r->handler = std::move(handler);
        if (loop_) {
            r->watch = loop_->watchSocket(fd, [this, handle](bool readable, bool) {
                if (readable) acceptOn(handle);
            });
            loop_->setReadInterest(r->watch, true);
        }
        receivers_[handle] = std::move(r);
        return handle;
    }
    return fail("no free handle left in this process");
}

void TextChannel::closeReceiver(ChannelHandle handle) {
    auto it = receivers_.find(handle);
    if (it == receivers_.end()) return;
    std::vector<int> orphans;
    for (auto& [id, c] : connections_)
        if (c->receiver == handle) orphans.push_back(id);
    for (int id : orphans)
        dropConnection(id);
    Receiver& r = *it->second;
    if (loop_ && r.watch) loop_->unwatchSocket(r.watch);
    ::close(r.fd);
    ::unlink(r.path.c_str());
    forgetName(r.path);
    receivers_.erase(it);
}

bool TextChannel::peerIsExpected(int fd) const {
    long expected = options_.expectedUid >= 0 ? options_.expectedUid : static_cast<long>(::geteuid());
    long uid = peerUid(fd);
    return uid >= 0 && uid == expected;
}

void TextChannel::acceptOn(ChannelHandle handle) {
    // Bounded, so that a flood of connections cannot keep this handler busy.
    for (size_t n = 0; n < kMaxPendingConnections; ++n) {
        auto it = receivers_.find(handle);
        if (it == receivers_.end()) return;
        int fd = ::accept4(it->second->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (!peerIsExpected(fd)) {
            ::close(fd);
            continue;
        }
        if (connections_.size() >= kMaxPendingConnections) dropConnection(connections_.begin()->first);

        int id = nextConnId_++;
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->receiver = handle;
        if (loop_) {
            c->watch = loop_->watchSocket(fd, [this, id](bool readable, bool) {
                if (readable) readOn(id);
            });
            loop_->setReadInterest(c->watch, true);
        }
        connections_[id] = std::move(c);
        // The sender writes its text right after connecting; most often it is
        // already here.
        readOn(id);
    }
}

void TextChannel::readOn(int connId) {
    auto it = connections_.find(connId);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    for (;;) {
        size_t want;
        if (c.buffer.size() < 4) {
            want = 4 - c.buffer.size();
        } else {
            auto* h = reinterpret_cast<const uint8_t*>(c.buffer.data());
            size_t len = size_t(h[0]) | size_t(h[1]) << 8 | size_t(h[2]) << 16 | size_t(h[3]) << 24;
            if (len > options_.maxText) {
                // Over-long texts are dropped unread; the sender sees the
                // connection close without an answer.
                dropConnection(connId);
                return;
            }
            if (c.buffer.size() == 4 + len) {
                finish(connId, true);
                return;
            }
            want = 4 + len - c.buffer.size();
        }
        char chunk[1024];
        ssize_t got = ::recv(c.fd, chunk, want < sizeof chunk ? want : sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            c.buffer.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        dropConnection(connId); // the sender went away before its text was complete
        return;
    }
}

void TextChannel::finish(int connId, bool deliver) {
    auto it = connections_.find(connId);
    if (it == connections_.end()) return;
    // The connection leaves the served set before the handler runs, so that a
    // send made by the handler cannot serve it a second time.
    std::unique_ptr<Connection> c = std::move(it->second);
    connections_.erase(it);
    if (loop_ && c->watch) loop_->unwatchSocket(c->watch);

    uint8_t status = kStatusProcessed;
    if (deliver) {
        auto r = receivers_.find(c->receiver);
        if (r != receivers_.end()) {
            TextHandler handler = r->second->handler; // the handler may close its receiver
            try {
                if (handler) handler(c->buffer.substr(4));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "text channel: handler failed: %s\n", e.what());
                status = kStatusHandlerFailed;
            } catch (...) {
                std::fprintf(stderr, "text channel: handler failed\n");
                status = kStatusHandlerFailed;
            }
        }
    }
    ::send(c->fd, &status, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(c->fd);
}

void TextChannel::dropConnection(int connId) {
    auto it = connections_.find(connId);
    if (it == connections_.end()) return;
    if (loop_ && it->second->watch) loop_->unwatchSocket(it->second->watch);
    ::close(it->second->fd);
    connections_.erase(it);
}

std::vector<int> TextChannel::servedDescriptors() const {
    std::vector<int> fds;
    for (auto& [h, r] : receivers_)
        fds.push_back(r->fd);
    for (auto& [id, c] : connections_)
        fds.push_back(c->fd);
    return fds;
}

void TextChannel::serveDescriptor(int fd) {
    // Looked up afresh: an earlier descriptor's handler may have changed the maps.
    for (auto& [h, r] : receivers_) {
        if (r->fd == fd) {
            acceptOn(h);
            return;
        }
    }
    for (auto& [id, c] : connections_) {
        if (c->fd == fd) {
            readOn(id);
            return;
        }
    }
}

bool TextChannel::pump(int timeoutMs, int extraFd) {
    std::vector<int> fds = servedDescriptors();
    std::vector<pollfd> p;
    for (int fd : fds)
        p.push_back({fd, POLLIN, 0});
    if (extraFd >= 0) p.push_back({extraFd, POLLIN, 0});
    if (p.empty()) return false;
    if (::poll(p.data(), p.size(), timeoutMs) <= 0) return false;
    bool extraReady = false;
    for (const pollfd& q : p) {
        if (!q.revents) continue;
        if (q.fd == extraFd)
            extraReady = true;
        else
            serveDescriptor(q.fd);
    }
    return extraReady;
}

SendResult TextChannel::send(ChannelHandle to, std::string_view bytes) {
    if (bytes.size() > options_.maxText) return SendResult::TooLong;
    if (to <= 0) return SendResult::NoReceiver;
    if (sendDepth_ >= kMaxSendDepth) return SendResult::Failed;
    std::string dir = folder();
    if (dir.empty()) return SendResult::Failed;
    sockaddr_un addr;
    if (!fillAddress(handlePath(dir, to), addr)) return SendResult::Failed;

    int fd = newSocket();
    if (fd < 0) return SendResult::Failed;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK) return SendResult::NoReceiver;
        if (errno == EAGAIN) return SendResult::Timeout; // its backlog is full: it does not accept
        return SendResult::Failed;
    }
    if (!peerIsExpected(fd)) return SendResult::Refused;

    std::string frame;
    frame.reserve(4 + bytes.size());
    auto n = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        frame.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    frame.append(bytes);

    struct Depth {
        int& d;
        Depth(int& x) : d(x) { ++d; }
        ~Depth() { --d; }
    } depth{sendDepth_};

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options_.sendTimeoutMs);
    size_t written = 0;
    for (;;) {
        std::vector<pollfd> p;
        p.push_back({fd, static_cast<short>(written < frame.size() ? POLLOUT : POLLIN), 0});
        for (int served : servedDescriptors())
            p.push_back({served, POLLIN, 0});
        int left = remainingMs(deadline);
        int rc = ::poll(p.data(), p.size(), left);
        if (rc < 0 && errno != EINTR) return SendResult::Failed;

        if (p[0].revents) {
            if (written < frame.size()) {
                ssize_t w =
                    ::send(fd, frame.data() + written, frame.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (w > 0)
                    written += static_cast<size_t>(w);
                else if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return SendResult::Refused;
            } else {
                uint8_t status = 0;
                ssize_t got = ::recv(fd, &status, 1, MSG_DONTWAIT);
                if (got == 1) return status == kStatusProcessed ? SendResult::Delivered : SendResult::Failed;
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    return SendResult::Refused; // closed without an answer: dropped
            }
        }
        // Texts for our own receivers are processed while we wait: the peer may
        // be answering us from inside its handler.
        for (size_t i = 1; i < p.size(); ++i)
            if (p[i].revents) serveDescriptor(p[i].fd);

        if (remainingMs(deadline) == 0) return SendResult::Timeout;
    }
}

} // namespace cv::platform
