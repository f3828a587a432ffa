// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e/Child.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts real child processes for the tests, watches and ends them, and runs a private X server as
// one of them. A child's life is held in two fields: start() sets pid_ and clears status_, and
// running() fills status_ when it reaps the exited process. signalAndWait() and stop() poll
// running(), so they reap as well. The X server is a Child that gets the write end of a pipe as
// descriptor 3; its start() reads the display number from the other end, and display() has a value
// only after that succeeded.
extern char** environ;

namespace cv::e2e {

namespace {

// A file that cannot be opened reads as an empty string, so output() and errors() may be called
// before a child was started.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Variables that would let a child reach the desktop this test runs on, or
// share its settings, are never inherited.
bool dropped(const std::string& name) {
    static const char* const names[] = {
        "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "LC_ALL",
        "LANG",    "LANGUAGE",        "DBUS_SESSION_BUS_ADDRESS", "QT_SCALE_FACTOR", "XDG_SESSION_TYPE"};
    for (const char* n : names)
        if (name == n) return true;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return name.rfind("CALORVANE_", 0) == 0;
}

} // namespace

std::string findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // With "/a:/b" start goes 0, 3, 6 and the loop ends, as 6 is past the size of 5. Empty
    // entries, as in "/a::/b", are skipped.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

Child::~Child() {
    // Once status_ is set the pid has been reaped and may belong to another process, so it must
    // not be signalled.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int st = 0;
        waitpid(pid_, &st, 0);
    }
}

bool Child::start(const std::vector<std::string>& argv, const Env& env, const std::string& outFile,
                  const std::string& errFile, const std::vector<std::pair<int, int>>& keepFds) {
    outFile_ = outFile;
    errFile_ = errFile;
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!dropped(name) && !env.count(name)) envText.push_back(entry);
    }
    for (const auto& [name, value] : env)
        envText.push_back(name + "=" + value);
    // These pointers lead into the strings of envText, so that vector must be complete before the
    // first is taken; a later push_back could move the strings.
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The duplicate does not inherit close-on-exec, so a pipe end opened with O_CLOEXEC reaches
    // the child under the number `to` alone.
    for (const auto& [from, to] : keepFds)
        posix_spawn_file_actions_adddup2(&fa, from, to);
    // Its own process group, so that a stray signal to the test's group does
    // not reach it, and a terminal's Ctrl+C reaches only the test.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // posix_spawnp returns the error number itself, which is why rc and not errno goes into the
    // message.
    const int rc = posix_spawnp(&pid_, argp[0], &fa, &attr, argp.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        pid_ = -1;
        error_ = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    status_.reset();
    return true;
}

bool Child::running() {
    if (pid_ <= 0 || status_) return false;
    int st = 0;
    // WNOHANG gives 0 while the child lives and its pid once it has ended. An exit can be
    // collected only once, so the status is kept for later calls.
    const pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = st;
        return false;
    }
    return r == 0;
}

bool Child::signalAndWait(int sig, int ms) {
    // A child that has already ended counts as success, and no signal is sent to its old pid.
    if (!running()) return true;
    ::kill(pid_, sig);
    return waitFor([this] { return !running(); }, ms);
}

void Child::stop(int ms) {
    if (!signalAndWait(SIGTERM, ms)) signalAndWait(SIGKILL, ms);
}

std::string Child::output() const {
    return slurp(outFile_);
}
std::string Child::errors() const {
    return slurp(errFile_);
}

bool Xvfb::start(const std::string& logDir, int ms) {
    return start(logDir, "640x480x24", ms);
}

bool Xvfb::start(const std::string& logDir, const std::string& screen, int ms) {
    const std::string exe = path();
    if (exe.empty()) {
        error_ = "Xvfb is not installed";
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // -noreset: the server would otherwise reset whenever its last client
    // went (a probe, a screenshot), and a window manager connecting during
    // that reset, which a loaded machine draws out, found no display.
    const bool started = server_.start(
        {exe, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset", "-br", "-nocursor"}, {},
        logDir + "/xvfb.out", logDir + "/xvfb.err", {{fds[1], 3}});
    // While this process held a write end, read() below would not report end of file if the server
    // died.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        error_ = server_.error();
        return false;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patient(ms));
    while (number.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which ends the loop.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        error_ = "Xvfb did not report a display: " + server_.errors();
        server_.stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void Xvfb::stop() {
    server_.stop();
}

} // namespace cv::e2e
