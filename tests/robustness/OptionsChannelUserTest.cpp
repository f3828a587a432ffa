// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/OptionsLink.h"
#include "commands/StampCommands.h"
#include "platform/processes/TextChannel.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cv::commands {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534; // nobody
constexpr gid_t kOtherGroup = 65534;

// The draw count is what untouched() reads to tell whether a command got through.
struct QuietHost : StampHost {
    int draws = 0;
    void DrawTemper(bool) override { ++draws; }
    void SetZapros(const std::string&) override {}
    std::string TemperText(int) override { return "+7°"; }
};

// The program's side of the link: the stamp commands and the box the options
// tool writes into.
struct Program {
    // Members are built in this order: commands takes state and host, and link takes commands, so
    // each must stand after what it is given.
    ProgramState state;
    QuietHost host;
    StampCommands commands{state, host};
    OptionsLink link{commands, host, "/nonexistent/", nullptr};
    // A command that set the colour to 0 without a draw would go unnoticed, so the tests send a
    // non-zero value, "C=255".
    bool untouched() const { return host.draws == 0 && state.stamp.TextColor == 0; }
};

int connectTo(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The last byte stays zero from addr{}, so the path is always terminated; a longer one is cut
    // short.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // close() may overwrite errno, and the caller tells EACCES from other failures by it.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// Sends one text as the channel frames it (length, then bytes) and returns
// the receiver's status byte, or -1 when it closed the connection without one.
int sendFrame(int fd, const std::string& text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    // Lowest byte first: the five bytes of "C=255" give 5, 0, 0, 0.
    const unsigned char head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    // With MSG_NOSIGNAL a peer that has already closed gives an error here, and so -1, instead of
    // a SIGPIPE that would end the process.
    if (::send(fd, head, 4, MSG_NOSIGNAL) != 4 ||
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
        return -1;
    pollfd p{fd, POLLIN, 0};
    // Two seconds without an answer also give -1, so the result alone does not tell silence from a
    // closed connection.
    if (::poll(&p, 1, 2000) <= 0)
        return -1;
    unsigned char status = 0;
    return ::recv(fd, &status, 1, 0) == 1 ? status : -1;
}

int exitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no exit code of its own can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OptionsChannelUser : public testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before runtime_ is made; TearDown still runs, and its check of
        // runtime_ keeps the environment as it was.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run a peer as another user";
        runtime_ = std::make_unique<test::TempDir>();
        previous_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
        ::setenv("XDG_RUNTIME_DIR", runtime_->path().c_str(), 1);
        // The other user may look into the runtime folder itself, so that only
        // the channel's own protection stands in its way.
        ::chmod(runtime_->path().c_str(), 0755);
    }
    void TearDown() override {
        if (runtime_)
            ::setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
    }
    std::unique_ptr<test::TempDir> runtime_;
    std::string previous_;
};

TEST_F(OptionsChannelUser, AnotherUserCannotReachTheProgramsCommandBox) {
    Program program;
    const platform::ChannelHandle box = program.link.txtMsgHandle();
    ASSERT_GT(box, 0);
    const std::string path = platform::TextChannel::folder() + "/" + std::to_string(box);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused. The
        // child leaves through _exit, so its copies of the parent's objects are not destroyed and
        // the temporary folder stays.
        if (::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(2);
        const int fd = connectTo(path);
        if (fd < 0)
            ::_exit(errno == EACCES ? 0 : 3);
        ::_exit(sendFrame(fd, "C=255") < 0 ? 4 : 5);
    }
    EXPECT_EQ(exitCode(pid), 0) << "the connection is refused before a byte is sent";
    // Serves whatever may have been queued meanwhile, so that a command that did get in would show
    // in untouched().
    program.link.channel().pump(200);
    EXPECT_TRUE(program.untouched());
}

TEST_F(OptionsChannelUser, AConnectionFromAnotherUserIsClosedUnheard) {
    // This time the program runs as the other user and root, who passes every
    // folder's permissions, connects: the peer check alone must refuse it.
    const std::string folder = runtime_->path() + "/nobody";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Root made the folder with mode 0700, so without the new owner the child could not create its
    // socket there.
    ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherGroup), 0);
    // handle carries the box number from child to parent; done carries no data, its closing by the
    // parent is the signal to stop.
    int handle[2], done[2];
    ASSERT_EQ(::pipe(handle), 0);
    ASSERT_EQ(::pipe(done), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(handle[0]);
        ::close(done[1]);
        if (::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(2);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        int code = 3;
        {
            // The inner scope destroys the program before _exit, which runs no destructors.
            Program program;
            const platform::ChannelHandle box = program.link.txtMsgHandle();
            if (::write(handle[1], &box, sizeof box) != sizeof box)
                ::_exit(4);
            // Serves the box until the parent is done.
            for (int i = 0; i < 100 && !program.link.channel().pump(50, done[0]); ++i) {
            }
            code = program.untouched() ? 0 : 1;
        }
        ::_exit(code);
    }
    ::close(handle[1]);
    ::close(done[0]);
    platform::ChannelHandle box = 0;
    // The number is written once the box exists, so this read also waits for the child to be
    // ready. A child that fails earlier closes the pipe, and the read ends with 0 instead of
    // hanging.
    ASSERT_EQ(::read(handle[0], &box, sizeof box), static_cast<ssize_t>(sizeof box));
    ASSERT_GT(box, 0);
    // XDG_RUNTIME_DIR was changed only in the child, so the parent spells the path out.
    const int fd = connectTo(folder + "/calorvane/" + std::to_string(box));
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(sendFrame(fd, "C=255"), -1) << "no answer: the text was not handled";
    ::close(fd);
    ::close(done[1]);
    EXPECT_EQ(exitCode(pid), 0) << "the command reached the stamp";
    ::close(handle[0]);
}

} // namespace
} // namespace cv::commands
