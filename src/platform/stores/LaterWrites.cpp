// SPDX-License-Identifier: GPL-3.0-or-later
// The background writer of writeFileAtomicallyLater (Files.h), the same on
// every platform: one thread writing the requests in order with
// writeFileAtomically.
#include "platform/stores/Files.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace cv::platform {

namespace {

// The background writer: one thread, a queue of requests, and the outcomes
// not yet taken.
struct LaterWriter {
    struct Request {
        uint64_t ticket;
        std::string path;
        std::string bytes;
        unsigned mode;
        Durability durability;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Request> queue;
    std::map<uint64_t, LaterWrite> done;
    uint64_t lastTicket = 0;
    uint64_t lastWritten = 0;
    bool stopping = false;
    std::thread thread;

    LaterWriter() : thread([this] { run(); }) {}

    ~LaterWriter() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty()) return; // stopping, and all is written
            Request r = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            LaterWrite outcome;
            outcome.ok = writeFileAtomically(r.path, r.bytes, r.mode, &outcome.identity, r.durability);
            lock.lock();
            done[r.ticket] = outcome;
            lastWritten = r.ticket;
            changed.notify_all();
        }
    }
};

// The writer of this process. A forked child does not inherit the thread, so
// it starts one of its own (what the parent's writer held is left alone: its
// lock may have been taken at the moment of the fork).
struct WriterOfProcess {
    pid_t owner = 0;
    LaterWriter* writer = nullptr;
    ~WriterOfProcess() {
        if (owner == getpid()) delete writer; // finishes the queue first
    }
};

WriterOfProcess gWriter;
std::mutex gWriterStart;

LaterWriter& writer() {
    std::lock_guard lock(gWriterStart);
    if (gWriter.owner != getpid()) {
        gWriter.writer = new LaterWriter();
        gWriter.owner = getpid();
    }
    return *gWriter.writer;
}

} // namespace

// A ticket is the process id in the high half and the writer's number of the
// request in the low half, so that a ticket a forked child inherited from its
// parent is never taken for one of its own.
uint64_t ticketOf(uint64_t number) {
    return (static_cast<uint64_t>(getpid()) << 32) | number;
}
bool isOwnTicket(uint64_t ticket) {
    return (ticket >> 32) == static_cast<uint64_t>(getpid());
}

uint64_t writeFileAtomicallyLater(std::string path, std::string bytes, unsigned mode, Durability durability) {
    LaterWriter& w = writer();
    uint64_t number = 0;
    {
        std::lock_guard lock(w.mutex);
        number = ++w.lastTicket;
        w.queue.push_back({number, std::move(path), std::move(bytes), mode, durability});
    }
    w.changed.notify_all();
    return ticketOf(number);
}

std::optional<LaterWrite> takeLaterWrite(uint64_t ticket) {
    // Another process's request is never written by this one: it failed here.
    if (!isOwnTicket(ticket)) return LaterWrite{};
    LaterWriter& w = writer();
    ticket &= 0xFFFFFFFFu;
    std::lock_guard lock(w.mutex);
    const auto it = w.done.find(ticket);
    if (it == w.done.end()) return std::nullopt;
    const LaterWrite outcome = it->second;
    w.done.erase(it);
    return outcome;
}

LaterWrite waitForLaterWrite(uint64_t ticket) {
    if (!isOwnTicket(ticket)) return LaterWrite{};
    LaterWriter& w = writer();
    ticket &= 0xFFFFFFFFu;
    std::unique_lock lock(w.mutex);
    if (ticket > w.lastTicket) return LaterWrite{};
    w.changed.wait(lock, [&] { return w.lastWritten >= ticket; });
    const auto it = w.done.find(ticket);
    if (it == w.done.end()) return LaterWrite{};
    const LaterWrite outcome = it->second;
    w.done.erase(it);
    return outcome;
}

void waitForLaterWrites() {
    LaterWriter& w = writer();
    std::unique_lock lock(w.mutex);
    w.changed.wait(lock, [&] { return w.lastWritten >= w.lastTicket; });
}

} // namespace cv::platform
