// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/TestEnv.h"

#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

namespace cv::test {

// The temperature server (or any program) as a real child process, its
// standard output and error in files. The destructor kills and reaps it.
class ServerProcess {
public:
    ServerProcess(const std::string& program, std::vector<std::string> args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The exit status after it ends by itself (a wait bounded as support/Wait.h
    // says), or -1.
    int waitExit(int maxMs = 5000);
    int stop(int sig = SIGTERM);
    // Waits (bounded) until the server says it listens.
    bool waitListening(int maxMs = 5000);
    pid_t pid() const { return pid_; }
    std::string out() const { return readFile(out_); }
    std::string err() const { return readFile(err_); }

private:
    TempDir dir_;
    std::string out_ = dir_.file("stdout");
    std::string err_ = dir_.file("stderr");
    pid_t pid_ = -1;
};

} // namespace cv::test
