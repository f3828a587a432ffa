// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/processes/TextChannel.h"
#include "platform/eventloop/EventLoop.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cv::platform;
namespace fs = std::filesystem;

namespace {

// Points XDG_RUNTIME_DIR at a fresh folder for one test, so that each test
// decides what the channel folder looks like.
class ScopedRuntimeDir {
public:
    ScopedRuntimeDir() {
        if (const char* p = std::getenv("XDG_RUNTIME_DIR")) previous_ = p;
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    }
    ~ScopedRuntimeDir() { setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1); }
    std::string channelFolder() const { return dir_.path() + "/calorvane"; }

private:
    cv::test::TempDir dir_;
    std::string previous_;
};

// A plain socket speaking the wire format by hand, for peers that misbehave.
int rawConnect(ChannelHandle to) {
    std::string path = TextChannel::folder() + "/" + std::to_string(to);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void rawSendFrame(int fd, uint32_t declaredLength, const std::string& body) {
    unsigned char h[4] = {uint8_t(declaredLength), uint8_t(declaredLength >> 8),
                          uint8_t(declaredLength >> 16), uint8_t(declaredLength >> 24)};
    ASSERT_EQ(::send(fd, h, 4, MSG_NOSIGNAL), 4);
    if (!body.empty()) {
        ASSERT_EQ(::send(fd, body.data(), body.size(), MSG_NOSIGNAL), ssize_t(body.size()));
    }
}

// What the peer answered: the status byte, or -1 when it closed without one.
int rawReadStatus(int fd) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 2000);
    unsigned char b;
    return ::recv(fd, &b, 1, MSG_DONTWAIT) == 1 ? b : -1;
}

// A bound listener that never accepts: a hung peer.
int listenWithoutAccepting(ChannelHandle as) {
    std::string path = TextChannel::folder() + "/" + std::to_string(as);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 4);
    return fd;
}

// A small real loop over the watched descriptors, enough to show that the
// channel is served through the socket watches of the program's loop.
class PollingLoop : public EventLoop {
public:
    TimerId startTimer(int, Callback) override { return 0; }
    void stopTimer(TimerId) override {}
    bool isTimerRunning(TimerId) const override { return false; }
    int timerInterval(TimerId) const override { return 0; }
    WatchId watchSocket(int fd, ReadyCallback cb) override {
        watches_[++next_] = {fd, false, std::move(cb)};
        return next_;
    }
    void setReadInterest(WatchId id, bool on) override { watches_.at(id).read = on; }
    void setWriteInterest(WatchId, bool) override {}
    void unwatchSocket(WatchId id) override { watches_.erase(id); }
    void post(Callback cb) override { cb(); }
    int64_t nowMs() const override { return 0; }
    cv::DateTime localNow() const override { return {}; }
    int64_t clockMs() const override { return 0; }

    size_t watchCount() const { return watches_.size(); }
    // Waits up to timeoutMs and runs the callbacks of the ready watches.
    void dispatch(int timeoutMs) {
        std::vector<pollfd> p;
        std::vector<WatchId> ids;
        for (auto& [id, w] : watches_)
            if (w.read) {
                p.push_back({w.fd, POLLIN, 0});
                ids.push_back(id);
            }
        if (::poll(p.data(), p.size(), timeoutMs) <= 0) return;
        for (size_t i = 0; i < p.size(); ++i) {
            auto it = watches_.find(ids[i]);
            if (p[i].revents && it != watches_.end()) {
                auto cb = it->second.cb;
                cb(true, false);
            }
        }
    }

private:
    struct Watch {
        int fd;
        bool read;
        ReadyCallback cb;
    };
    std::map<WatchId, Watch> watches_;
    WatchId next_ = 0;
};

// Runs `body` in a child process with a channel of its own and returns its exit
// status; the child ends with _exit so that no test state is torn down twice.
template <class F> pid_t forkPeer(F body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
        }
        ::_exit(rc);
    }
    return pid;
}

int waitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(TextChannel, DeliversTheBytesAndReturnsOnlyAfterTheHandlerRan) {
    ScopedRuntimeDir rt;
    TextChannel ch;
    std::vector<std::string> got;
    ChannelHandle h = ch.openReceiver([&](const std::string& b) { got.push_back(b); });
    ASSERT_GT(h, 0);

    std::string text("C=&HFF\xB0\0x", 9); // 8-bit bytes and a zero travel unchanged
    EXPECT_EQ(ch.send(h, text), SendResult::Delivered);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], text);

    EXPECT_EQ(ch.send(h, text), SendResult::Delivered) << "the same text twice is processed twice";
    EXPECT_EQ(got.size(), 2u);
}

TEST(TextChannel, ReceiverNamesAreInTheUsersFolderWhichOnlyTheUserCanEnter) {
    ScopedRuntimeDir rt;
    TextChannel ch;
    ChannelHandle h = ch.openReceiver([](const std::string&) {});
    ASSERT_GT(h, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(rt.channelFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    std::string name = rt.channelFolder() + "/" + std::to_string(h);
    EXPECT_TRUE(fs::exists(name));

    ch.closeReceiver(h);
    EXPECT_FALSE(fs::exists(name)) << "a closed receiver leaves no name behind";
}

TEST(TextChannel, SendsToNobodyReportNoReceiver) {
    ScopedRuntimeDir rt;
    TextChannel ch;
    EXPECT_EQ(ch.send(0, "W=2"), SendResult::NoReceiver);
    EXPECT_EQ(ch.send(-5, "W=2"), SendResult::NoReceiver);
    EXPECT_EQ(ch.send(123456, "W=2"), SendResult::NoReceiver) << "never opened";

    ChannelHandle h = ch.openReceiver([](const std::string&) {});
    ch.closeReceiver(h);
    EXPECT_EQ(ch.send(h, "W=2"), SendResult::NoReceiver) << "closed";

    // A name left behind by a process that died: nobody accepts on it.
    int stale = listenWithoutAccepting(777);
    ::close(stale);
    EXPECT_EQ(ch.send(777, "W=2"), SendResult::NoReceiver) << "dead";
}

TEST(TextChannel, AStaleNameOfOurOwnHandleIsTakenOver) {
    ScopedRuntimeDir rt;
    TextChannel ch;
    // Leave dead names for every handle this process could pick.
    std::vector<ChannelHandle> dead;
    for (int i = 0; i < 64; ++i) {
        ChannelHandle h = ::getpid() * 64 + i;
        ::close(listenWithoutAccepting(h));
        dead.push_back(h);
    }
    std::vector<std::string> got;
    ChannelHandle h = ch.openReceiver([&](const std::string& b) { got.push_back(b); });
    ASSERT_GT(h, 0);
    EXPECT_EQ(ch.send(h, "x=1"), SendResult::Delivered);
    EXPECT_EQ(got.size(), 1u);
}

TEST(TextChannel, RefusesTextsLongerThanTheCapOnBothSides) {
    ScopedRuntimeDir rt;
    TextChannel ch(nullptr, TextChannelOptions{.maxText = 64});
    std::vector<std::string> got;
    ChannelHandle h = ch.openReceiver([&](const std::string& b) { got.push_back(b); });

    EXPECT_EQ(ch.send(h, std::string(64, 'a')), SendResult::Delivered) << "the cap itself is allowed";
    EXPECT_EQ(ch.send(h, std::string(65, 'a')), SendResult::TooLong);
    EXPECT_EQ(got.size(), 1u);

    // A peer that ignores the cap is cut off as soon as it declares the length.
    int fd = rawConnect(h);
    ASSERT_GE(fd, 0);
    rawSendFrame(fd, 1u << 30, "");
    ch.pump(500);
    EXPECT_EQ(rawReadStatus(fd), -1) << "closed without an answer";
    ::close(fd);
    EXPECT_EQ(got.size(), 1u) << "the handler never saw it";
}

TEST(TextChannel, ATruncatedTextIsDroppedAndTheChannelGoesOn) {
    ScopedRuntimeDir rt;
    TextChannel ch;
    std::vector<std::string> got;
    ChannelHandle h = ch.openReceiver([&](const std::string& b) { got.push_back(b); });
    int fd = rawConnect(h);
    rawSendFrame(fd, 10, "abc");
    ch.pump(200);
    ::close(fd); // the sender dies half-way
    ch.pump(200);
    ch.pump(0);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(ch.send(h, "S=12"), SendResult::Delivered);
    EXPECT_EQ(got, std::vector<std::string>{"S=12"});
}

TEST(TextChannel, AHungReceiverCostsOnlyTheSendTimeout) {
    ScopedRuntimeDir rt;
    TextChannel ch(nullptr, TextChannelOptions{.sendTimeoutMs = 100});
    int hung = listenWithoutAccepting(4242);
    EXPECT_EQ(ch.send(4242, "W=2"), SendResult::Timeout);
    ::close(hung);
}

TEST(TextChannel, ATextFromAnotherUserIsNeverHandled) {
    ScopedRuntimeDir rt;
    // The receiver expects a different user than the one every local peer runs
    // as here, so each connection fails the peer check.
    TextChannel strict(nullptr, TextChannelOptions{.expectedUid = long(::geteuid()) + 1});
    std::vector<std::string> got;
    ChannelHandle h = strict.openReceiver([&](const std::string& b) { got.push_back(b); });
    int fd = rawConnect(h);
    ASSERT_GE(fd, 0);
    rawSendFrame(fd, 3, "C=1");
    strict.pump(500);
    EXPECT_EQ(rawReadStatus(fd), -1);
    ::close(fd);
    EXPECT_TRUE(got.empty());

    // The sending side checks the receiver's user in the same way.
    TextChannel normal;
    ChannelHandle mine = normal.openReceiver([&](const std::string& b) { got.push_back(b); });
    EXPECT_EQ(strict.send(mine, "C=1"), SendResult::Refused);
    EXPECT_TRUE(got.empty());
}

TEST(TextChannel, AnotherUserCannotReachTheChannelFolderAtAll) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    ScopedRuntimeDir rt;
    TextChannel ch;
    std::vector<std::string> got;
    ChannelHandle h = ch.openReceiver([&](const std::string& b) { got.push_back(b); });
    // The temporary runtime folder must let the other user look inside, or the
    // test would prove nothing about our own folder.
    ::chmod(fs::path(rt.channelFolder()).parent_path().c_str(), 0755);
    std::string path = rt.channelFolder() + "/" + std::to_string(h);
    pid_t pid = forkPeer([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            ::send(fd, "\x03\0\0\0C=1", 7, MSG_NOSIGNAL);
            return 0;
        }
        return errno == EACCES ? 3 : 4;
    });
    EXPECT_EQ(waitExit(pid), 3) << "the other user is stopped by the folder's permissions";
    ch.pump(100);
    EXPECT_TRUE(got.empty());
}

struct UnsafeFolderCase {
    const char* name;
    void (*prepare)(const std::string& folder);
    const char* reason;
};

class TextChannelUnsafeFolder : public testing::TestWithParam<UnsafeFolderCase> {};

TEST_P(TextChannelUnsafeFolder, IsRefusedForReceivingAndSending) {
    ScopedRuntimeDir rt;
    GetParam().prepare(rt.channelFolder());
    if (IsSkipped()) return;
    std::string error;
    TextChannel ch;
    EXPECT_EQ(ch.openReceiver([](const std::string&) {}, &error), 0);
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_EQ(ch.send(1234, "W=2"), SendResult::Failed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextChannelUnsafeFolder,
    testing::Values(UnsafeFolderCase{"OpenToOthers", [](const std::string& f) { ::mkdir(f.c_str(), 0755); },
                                     "open to other users"},
                    UnsafeFolderCase{"SymbolicLink",
                                     [](const std::string& f) {
                                         std::string target = f + "-elsewhere";
                                         ::mkdir(target.c_str(), 0700);
                                         ::symlink(target.c_str(), f.c_str());
                                     },
                                     "is not a folder"},
                    UnsafeFolderCase{"PlainFile", [](const std::string& f) { cv::test::writeFile(f, "x"); },
                                     "is not a folder"},
                    UnsafeFolderCase{"OwnedByAnotherUser",
                                     [](const std::string& f) {
                                         ::mkdir(f.c_str(), 0700);
                                         if (::chown(f.c_str(), 65534, 65534) != 0)
                                             GTEST_SKIP() << "needs root to give a folder away";
                                     },
                                     "belongs to another user"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextChannel, APeerThatAnswersInsideItsHandlerIsHeardBeforeTheSendReturns) {
    ScopedRuntimeDir rt;
    TextChannel ch;
    std::vector<std::string> got;
    ChannelHandle mine = ch.openReceiver([&](const std::string& b) { got.push_back(b); });

    // The peer announces itself, answers "W=2" by announcing itself again from
    // inside its handler, and ends on "W=0".
    pid_t pid = forkPeer([&] {
        TextChannel peer;
        bool quit = false;
        ChannelHandle self = 0;
        self = peer.openReceiver([&](const std::string& b) {
            if (b == "W=2")
                peer.send(mine, "W=" + std::to_string(self));
            else if (b == "W=0")
                quit = true;
        });
        if (peer.send(mine, "W=" + std::to_string(self)) != SendResult::Delivered) return 2;
        while (!quit)
            peer.pump(100);
        return 0;
    });

    for (int i = 0; i < 50 && got.empty(); ++i)
        ch.pump(100);
    ASSERT_EQ(got.size(), 1u);
    ChannelHandle peer = std::atoi(got[0].c_str() + 2);
    ASSERT_GT(peer, 0);

    got.clear();
    EXPECT_EQ(ch.send(peer, "W=2"), SendResult::Delivered);
    EXPECT_EQ(got, std::vector<std::string>{"W=" + std::to_string(peer)})
        << "the answer came inside the send";

    EXPECT_EQ(ch.send(peer, "W=0"), SendResult::Delivered);
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_EQ(ch.send(peer, "W=2"), SendResult::NoReceiver) << "the peer has gone";
}

TEST(TextChannel, IsServedThroughTheWatchesOfTheEventLoop) {
    ScopedRuntimeDir rt;
    PollingLoop loop;
    TextChannel ch(&loop);
    std::vector<std::string> got;
    ChannelHandle h = ch.openReceiver([&](const std::string& b) { got.push_back(b); });
    EXPECT_EQ(loop.watchCount(), 1u);

    int fd = rawConnect(h);
    rawSendFrame(fd, 4, "O=-1");
    for (int i = 0; i < 10 && got.empty(); ++i)
        loop.dispatch(100);
    EXPECT_EQ(got, std::vector<std::string>{"O=-1"});
    EXPECT_EQ(rawReadStatus(fd), 0) << "answered once the handler had run";
    ::close(fd);
    EXPECT_EQ(loop.watchCount(), 1u) << "the finished connection is no longer watched";

    ch.closeReceiver(h);
    EXPECT_EQ(loop.watchCount(), 0u);
}

namespace {

// A process of its own that opens a receiver, tells its handle through a pipe
// and then ends through exit() (as the program does when its display goes
// away) or waits to be killed.
std::pair<pid_t, ChannelHandle> receiverProcess(bool thenExit) {
    int fds[2];
    if (::pipe(fds) != 0) return {-1, 0};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        auto* ch = new TextChannel; // left to the exit, as a window's channel is
        const ChannelHandle h = ch->openReceiver([](const std::string&) {});
        [[maybe_unused]] ssize_t n = ::write(fds[1], &h, sizeof h);
        if (thenExit) std::exit(0);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    ChannelHandle h = 0;
    if (::read(fds[0], &h, sizeof h) != sizeof h) h = 0;
    ::close(fds[0]);
    return {pid, h};
}

} // namespace

// No receiver's name outlives its process: one that ends through exit()
// removes it on the way out, and what a killed one left goes as soon as the
// next process opens a receiver there, while a live process keeps its own.
TEST(TextChannel, NoNameOutlivesItsProcess) {
    ScopedRuntimeDir rt;
    const auto name = [&](ChannelHandle h) { return rt.channelFolder() + "/" + std::to_string(h); };

    const auto [exited, exitedHandle] = receiverProcess(true);
    ASSERT_GT(exitedHandle, 0);
    ASSERT_EQ(waitExit(exited), 0);
    EXPECT_FALSE(fs::exists(name(exitedHandle))) << "left by a process that ended through exit()";

    const auto [killed, killedHandle] = receiverProcess(false);
    const auto [live, liveHandle] = receiverProcess(false);
    ASSERT_GT(killedHandle, 0);
    ASSERT_GT(liveHandle, 0);
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    ASSERT_TRUE(fs::exists(name(killedHandle))) << "a killed process cannot remove its name";

    TextChannel ch;
    const ChannelHandle own = ch.openReceiver([](const std::string&) {});
    ASSERT_GT(own, 0);
    EXPECT_FALSE(fs::exists(name(killedHandle))) << "the next receiver clears what the killed one left";
    EXPECT_TRUE(fs::exists(name(liveHandle))) << "a live process keeps its name";
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}
