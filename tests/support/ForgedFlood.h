// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace cv::test {

// What the system holds for a UDP socket bound to address:port (from
// /proc/net/udp): the bytes waiting in its receive queue and the datagrams it
// has dropped for want of room.
struct UdpQueue {
    bool found = false;
    long bytes = 0;
    long drops = 0;
};
UdpQueue udpQueue(const std::string& address, int port);

// A flood of datagrams from forged senders, on loopback only: one socket bound
// to the wildcard address sends each datagram from another address of
// 127.0.0.0/8 (127.1.0.0, 127.1.0.1, ...), as a forger with a raw socket would,
// and counts what comes back to those addresses. It runs on a thread of its
// own, bounded in count and time, at most `perSecond` datagrams a second, and
// pauses while the target's receive queue holds more than `maxQueueBytes`, so
// that the flood never makes the system drop what others send the target.
class ForgedFlood {
public:
    struct Plan {
        std::string bytes;        // every datagram
        long count = 10000;       // at most this many (one sender each, 16 million at most)
        int perSecond = 36000;
        int maxMs = 10000;
        long maxQueueBytes = 64 * 1024;
    };
    ForgedFlood(std::string target, int port);
    ~ForgedFlood();
    ForgedFlood(const ForgedFlood&) = delete;
    ForgedFlood& operator=(const ForgedFlood&) = delete;

    bool ok() const { return fd_ >= 0; }
    void start(Plan plan);
    // Waits (bounded by the plan's time) until at least n datagrams are sent.
    bool waitSent(long n);
    // Ends the flood and takes the last replies.
    void stop();

    long sent() const { return sent_; }
    long replies() const { return replies_; }
    long replyBytes() const { return replyBytes_; }

private:
    void run(Plan plan);
    void takeReplies();

    std::string target_;
    int port_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<long> sent_{0}, replies_{0}, replyBytes_{0};
};

} // namespace cv::test
