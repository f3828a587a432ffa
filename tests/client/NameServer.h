// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cv::test {

// A tiny name server on loopback, run by the test itself, and the resolver
// that asks it: while it is installed, every host-name look-up of the program
// (on the look-up worker) sends the name to this server and waits for its
// answer, so that a test decides how names resolve without any system file.
//
// The server answers each name with its list of addresses, the first entry
// rotating by one at every query; a name it does not know gets "not found".
// It can also hold its answers until release() (a late name server) or never
// answer at all. Answers are given on the server's own thread.
class NameServer {
public:
    enum class Mode { Answer, Hold, Never };

    explicit NameServer(const std::string& address = "127.0.99.53");
    ~NameServer();
    NameServer(const NameServer&) = delete;
    NameServer& operator=(const NameServer&) = delete;

    // The addresses a name resolves to, in the order of the first answer.
    void add(const std::string& name, std::vector<std::string> addresses);
    void setMode(Mode mode);
    // Sends the answers held so far.
    void release();
    // The names asked for so far, in order.
    std::vector<std::string> queries();

    // How long the resolver waits for an answer (real milliseconds) before it
    // gives up with "try again", as a system resolver gives up on a name
    // server that does not answer.
    static constexpr int kResolverWaitMs = 400;

private:
    struct Held {
        std::string name;
        std::vector<uint8_t> from; // the asker's sockaddr
    };
    void run();
    void answer(const Held& q);

    int fd_ = -1;
    int port_ = 0;
    std::string address_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    Mode mode_ = Mode::Answer;
    std::vector<std::pair<std::string, std::vector<std::string>>> names_;
    std::vector<size_t> turns_;
    std::vector<std::string> queries_;
    std::deque<Held> held_;
    std::thread thread_;
};

} // namespace cv::test
