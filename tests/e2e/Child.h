// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Wait.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace cv::e2e {

// Environment variables to set in a child, over a cleaned copy of this
// process's environment (see Child::start).
using Env = std::map<std::string, std::string>;

// Every wait of these tests goes through the shared helper (support/Wait.h):
// none of them can hang, and each limit allows for the build and the machine.
using test::patient;
using test::waitFor;
using test::waitForExactly;
using test::within;

// Finds an executable in PATH; empty when there is none.
std::string findInPath(const std::string& name);

// A real child process started with posix_spawn. Its standard output and error
// go to files so that a test can read them at any time. The destructor kills a
// child that still runs and reaps it, so no test leaves a process behind.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts argv[0] (a path, or a name looked up in PATH). The child's
    // environment is this process's without the display, Qt platform, XDG and
    // Calorvane variables, plus `env`. `keepFds` are pairs {fd here, fd in the
    // child} duplicated into the child (all other descriptors close on exec).
    // False, with the reason in error(), when the spawn fails.
    bool start(const std::vector<std::string>& argv, const Env& env, const std::string& outFile,
               const std::string& errFile, const std::vector<std::pair<int, int>>& keepFds = {});

    pid_t pid() const { return pid_; }
    // True while the child has not exited; reaps it once it has.
    bool running();
    // The wait status once the child has exited and was reaped.
    std::optional<int> status() const { return status_; }
    // Sends the signal and waits up to `ms` for the child to exit.
    bool signalAndWait(int sig, int ms);
    // SIGTERM, then SIGKILL if it does not end within `ms`.
    void stop(int ms = 3000);

    std::string output() const;
    std::string errors() const;
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string outFile_;
    std::string errFile_;
    std::string error_;
};

// A private X server (Xvfb) on a free display number, chosen by the server
// itself (-displayfd), with a black root window so that the stamp's
// transparent parts are easy to tell from its face. Stopped by the destructor.
class Xvfb {
public:
    // Empty when Xvfb is not installed.
    static std::string path() { return findInPath("Xvfb"); }
    // Starts the server and waits up to `ms` for it to accept clients.
    bool start(const std::string& logDir, int ms = 10000);
    // The same with a screen of another size, "WxHxD".
    bool start(const std::string& logDir, const std::string& screen, int ms = 10000);
    void stop();
    // ":N" once started.
    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }

private:
    Child server_;
    std::string display_;
    std::string error_;
};

} // namespace cv::e2e
