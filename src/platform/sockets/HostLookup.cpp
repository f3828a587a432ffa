// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sockets/HostLookup.h"

#include "platform/eventloop/EventLoop.h"
#include "platform/sockets/LoopbackGuard.h"
#include "platform/sockets/SocketShim.h"

#include <algorithm>
#ifdef _WIN32
#include "platform/eventloop/MessageWindowWin32.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace cv::platform {

namespace {

// Resolves host names to IPv4 addresses, either blocking the caller or on up to four worker
// threads. An asynchronous request is noted in the loop side's pending table and queued as a job;
// a worker resolves it, stores a result and wakes the loop, which writes the host entry and calls
// back. One mutex covers the queue, the results, the cancellations and the replaceable resolver.
// The pending table has no lock, so requests must be started, cancelled and completed on the
// loop's thread.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The hosts file answers the guarded look-ups. Only IPv4 lines count.
int lookupHostsFile(const std::string& wanted, std::vector<uint32_t>* addresses, std::string* officialName) {
#ifdef _WIN32
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    std::ifstream in(win32::widen(win32::narrow(system) + "\\drivers\\etc\\hosts").c_str());
#else
    std::ifstream in("/etc/hosts");
#endif
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        // Cuts off a comment; without a '#', find gives npos and the whole line stays.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string address;
        if (!(fields >> address)) continue;
        in_addr a{};
        // An IPv6 line such as "::1 localhost" does not parse as AF_INET and is passed over.
        if (::inet_pton(AF_INET, address.c_str(), &a) != 1) continue;
        std::string first, name;
        bool match = false;
        while (fields >> name) {
            if (first.empty()) first = name;
            if (lowerAscii(name) == wanted) match = true;
        }
        if (!match) continue;
        // Reading goes on after a match, so a name can gather addresses from several lines, while
        // the official name stays that of the first matching line.
        if (!found && officialName) *officialName = first;
        found = true;
        if (std::find(addresses->begin(), addresses->end(), a.s_addr) == addresses->end())
            addresses->push_back(a.s_addr);
    }
    return found ? 0 : wsa::kHostNotFound;
}

// Call it straight after getaddrinfo fails: for EAI_SYSTEM the real reason is in errno, which
// another call could overwrite. Codes without a case of their own become kNoRecovery.
int fromGaiError(int rc) {
    switch (rc) {
    case EAI_NONAME:
        return wsa::kHostNotFound;
    case EAI_AGAIN:
        return wsa::kTryAgain;
    case EAI_FAIL:
        return wsa::kNoRecovery;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return wsa::kNoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return wsa::kNoData;
#endif
    case EAI_MEMORY:
        return wsa::kNoBufs;
#ifdef EAI_SYSTEM
    case EAI_SYSTEM:
        return wsaFromErrno(errno);
#endif
    default:
        return wsa::kNoRecovery;
    }
}

// The worker's side: shared with the one worker thread, which outlives every
// user, so the block is never freed.
struct Job {
    uint32_t id = 0;
    std::string name;
    // Taken when the request is made, so switching the guard later does not change a job already
    // queued.
    bool guarded = false;
};
struct Result {
    uint32_t id = 0;
    int error = 0;
    std::vector<uint32_t> addresses;
    std::string officialName;
    // Carries the miss back to the loop's thread, which records it; the guard's list has no lock
    // for a worker to use.
    bool guardMiss = false;
};
// A name server that never answers holds a worker for the resolver's whole
// timeout; a few workers keep the next look-ups going meanwhile.
constexpr int kMaxWorkers = 4;

struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::vector<Result> results;
    std::set<uint32_t> cancelled; // queued jobs that nobody waits for any more
    HostResolver resolver;
    int workers = 0;
    // Workers waiting for a job. One that was notified but has not run yet still counts, which is
    // why startHostLookup compares this with the queue's length and not with zero.
    int idle = 0;
    int eventFd = -1;
#ifdef _WIN32
    // The results are announced by a message to the loop thread's window.
    HWND window = nullptr;
    UINT message = 0;
#endif
};

// Call it after the result is stored and with the mutex released, since the Windows branch locks
// it. Elsewhere each write adds to the eventfd's counter, so several results may share one
// wake-up.
void wakeLoop(Shared* shared) {
#ifdef _WIN32
    HWND window;
    UINT message;
    {
        std::lock_guard lock(shared->mutex);
        window = shared->window;
        message = shared->message;
    }
    if (window) PostMessageW(window, message, 0, 0);
#else
    uint64_t one = 1;
    ssize_t ignored = ::write(shared->eventFd, &one, sizeof one);
    (void)ignored;
#endif
}

// inet_aton: the dotted forms of an IPv4 address ("127.1" included).
bool parseDotted(const std::string& name, in_addr* a) {
#ifdef _WIN32
    // inet_addr gives INADDR_NONE both for bad text and for the broadcast address, so the latter
    // is recognised by its spelling.
    a->s_addr = ::inet_addr(name.c_str());
    return a->s_addr != INADDR_NONE || name == "255.255.255.255";
#else
    return ::inet_aton(name.c_str(), a) != 0;
#endif
}

bool isNumericAddress(const std::string& name) {
    in_addr numeric{};
    return parseDotted(name, &numeric);
}

void workerMain(Shared* shared) {
    for (;;) {
        Job job;
        HostResolver resolver;
        {
            std::unique_lock lock(shared->mutex);
            ++shared->idle;
            shared->wake.wait(lock, [&] { return !shared->jobs.empty(); });
            --shared->idle;
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
            // A job cancelled while queued is dropped before any look-up. Erasing its number also
            // keeps it from cancelling a later request that gets the same number.
            if (shared->cancelled.erase(job.id)) continue;
            // Copied under the lock and called without it, so a slow resolver holds up neither the
            // queue nor setHostResolver.
            resolver = shared->resolver;
        }
        Result r;
        r.id = job.id;
        if (resolver && !isNumericAddress(job.name)) {
            r.error = resolver(job.name, &r.addresses);
            // A resolver may have added addresses before it failed; they must not travel with an
            // error.
            if (r.error != 0) r.addresses.clear();
        } else {
            r.error = resolveHostIPv4(job.name, job.guarded, &r.addresses, &r.officialName, &r.guardMiss);
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->results.push_back(std::move(r));
        }
        wakeLoop(shared);
    }
}

// Builds the shared block once, on first use. If the eventfd cannot be made, every later call
// returns null as well; on Windows the descriptor is unused and zero just passes the check.
Shared* worker() {
    static Shared* shared = [] {
        auto* s = new Shared;
#ifdef _WIN32
        s->eventFd = 0;
#else
        s->eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
        return s;
    }();
    return shared->eventFd >= 0 ? shared : nullptr;
}

// The loop's side.
struct Pending {
    void* buffer = nullptr;
    size_t size = 0;
    HostLookupDone done;
    std::string name;
};
struct LoopSide {
    std::map<uint32_t, Pending> pending;
    uint32_t nextId = 1;
    EventLoop* loop = nullptr;
    EventLoop::WatchId watch = 0;
    EventLoop::HookId hook = 0;
};
LoopSide& side() {
    static LoopSide s;
    return s;
}

// Writes a host entry whose pointers all lead into the block itself. Returns
// false when it does not fit.
bool writeHostEntry(void* buffer, size_t size, const std::string& name,
                    const std::vector<uint32_t>& addresses) {
    // The block holds the hostent, the alias list, the address list, the addresses and the name,
    // in that order. With 8-byte pointers and a 32-byte hostent, two addresses and the name
    // "localhost" put them at 0, 32, 40, 64 and 72, and 82 bytes are needed. Addresses after the
    // 35th are left out.
    const size_t count = std::min<size_t>(addresses.size(), 35);
    size_t offset = sizeof(hostent);
    auto align = [](size_t v, size_t a) { return (v + a - 1) / a * a; };
    offset = align(offset, alignof(char*));
    const size_t aliasesAt = offset;
    offset += sizeof(char*);
    const size_t listAt = offset;
    offset += (count + 1) * sizeof(char*);
    const size_t addrAt = offset;
    offset += count * 4;
    const size_t nameAt = offset;
    offset += name.size() + 1;
    // Tested before the first write, so a block that is too small or misaligned stays untouched.
    if (offset > size || reinterpret_cast<uintptr_t>(buffer) % alignof(hostent) != 0) return false;
    auto* base = static_cast<char*>(buffer);
    std::memset(base, 0, offset);
    auto* h = reinterpret_cast<hostent*>(base);
    auto** aliases = reinterpret_cast<char**>(base + aliasesAt);
    auto** list = reinterpret_cast<char**>(base + listAt);
    aliases[0] = nullptr;
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(base + addrAt + i * 4, &addresses[i], 4);
        list[i] = base + addrAt + i * 4;
    }
    list[count] = nullptr;
    std::memcpy(base + nameAt, name.c_str(), name.size() + 1);
    h->h_name = base + nameAt;
    h->h_aliases = aliases;
    h->h_addrtype = AF_INET;
    h->h_length = 4;
    h->h_addr_list = list;
    return true;
}

void deliverResults() {
    Shared* shared = worker();
    if (!shared) return;
#ifndef _WIN32
    uint64_t count = 0;
    // Emptied before the results are taken: a worker that stores one after the swap writes again
    // and wakes the loop anew. In the opposite order that wake-up could be swallowed and the
    // result left lying.
    ssize_t ignored = ::read(shared->eventFd, &count, sizeof count);
    (void)ignored;
#endif
    std::vector<Result> results;
    {
        std::lock_guard lock(shared->mutex);
        // Taken out in one go so that the callbacks run without the mutex; a callback may start
        // another look-up, which locks it.
        results.swap(shared->results);
    }
    for (Result& r : results) {
        // Searched afresh for each result, because an earlier callback in this batch may have
        // cancelled the request.
        auto it = side().pending.find(r.id);
        if (it == side().pending.end()) continue; // cancelled: the result is dropped
        Pending p = std::move(it->second);
        // Removed before the callback runs, so inside it the request is no longer pending and
        // cancelling it fails.
        side().pending.erase(it);
        if (r.guardMiss) {
            GuardedAttempt attempt;
            attempt.kind = GuardedAttempt::Lookup;
            attempt.address = p.name;
            recordGuardedAttempt(std::move(attempt));
        }
        int error = r.error;
        // Success without an address would give an empty host entry, so it is reported as kNoData.
        if (error == 0 && r.addresses.empty()) error = wsa::kNoData;
        if (error == 0) {
            const std::string& name = r.officialName.empty() ? p.name : r.officialName;
            if (!writeHostEntry(p.buffer, p.size, name, r.addresses)) error = wsa::kNoBufs;
        }
        if (p.done) p.done(r.id, static_cast<uint16_t>(error));
    }
}

// Ties the results to one loop at a time; a look-up started with another loop moves the watch
// there, and results of earlier requests then arrive on that loop too.
void watchOn(EventLoop& loop, int eventFd) {
    LoopSide& s = side();
    if (s.loop == &loop) return;
    if (s.loop) {
        s.loop->unwatchSocket(s.watch);
        s.loop->removeDestroyHook(s.hook);
    }
    s.loop = &loop;
#ifdef _WIN32
    (void)eventFd;
    Shared* shared = worker();
    // The handler is registered once for the program; a message number of 0 means not yet.
    if (shared->message == 0) {
        const UINT message = win32::addMessageHandler([](WPARAM, LPARAM) { deliverResults(); });
        std::lock_guard lock(shared->mutex);
        shared->window = win32::messageWindow();
        shared->message = message;
    }
#else
    s.watch = loop.watchSocket(eventFd, [](bool, bool) { deliverResults(); });
#endif
    // Once the loop is destroyed its watch and hook numbers mean nothing, so they are forgotten
    // here and the next watchOn does not touch the dead loop.
    s.hook = loop.addDestroyHook([] {
        side().loop = nullptr;
        side().watch = 0;
        side().hook = 0;
    });
}

} // namespace

int resolveHostIPv4(const std::string& name, bool guarded, std::vector<uint32_t>* addresses,
                    std::string* officialName, bool* guardMiss) {
    addresses->clear();
    if (guardMiss) *guardMiss = false;
    if (name.empty()) return wsa::kHostNotFound;
    in_addr a{};
    if (parseDotted(name, &a)) {
        addresses->push_back(a.s_addr);
        if (officialName) *officialName = name;
        return 0;
    }
    if (guarded) {
        std::string wanted = lowerAscii(name);
        // A trailing dot marks a fully qualified name, so "LocalHost." is compared as "localhost".
        while (!wanted.empty() && wanted.back() == '.')
            wanted.pop_back();
        if (wanted == "localhost" || endsWith(wanted, ".localhost")) {
            addresses->push_back(htonl(INADDR_LOOPBACK));
            if (officialName) *officialName = name;
            return 0;
        }
        int rc = lookupHostsFile(wanted, addresses, officialName);
        if (rc != 0) {
            // The machine's own name, when the hosts file does not list it,
            // stands for this host: loopback, so that nothing goes out.
            char own[256] = {};
            if (::gethostname(own, sizeof own - 1) == 0 && lowerAscii(own) == wanted) {
                addresses->push_back(htonl(INADDR_LOOPBACK));
                if (officialName) *officialName = own;
                return 0;
            }
            if (guardMiss) *guardMiss = true;
        }
        return rc;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing an address once per type; repeats that
    // remain are dropped below.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (rc != 0) return fromGaiError(rc);
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET) continue;
        uint32_t addr = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
        if (std::find(addresses->begin(), addresses->end(), addr) == addresses->end())
            addresses->push_back(addr);
    }
    if (officialName && list && list->ai_canonname) *officialName = list->ai_canonname;
    ::freeaddrinfo(list);
    return addresses->empty() ? wsa::kNoData : 0;
}

uint32_t startHostLookup(EventLoop& loop, const std::string& name, void* buffer, size_t size,
                         HostLookupDone done) {
    Shared* shared = worker();
    if (!shared) {
        setSocketLastError(wsa::kNoBufs);
        return 0;
    }
    // Must come before the job is queued: on Windows a worker finishing without a window set would
    // announce its result to nobody.
    watchOn(loop, shared->eventFd);
    LoopSide& s = side();
    uint32_t id = s.nextId;
    // Skips 0, which means failure to the caller, and numbers still pending after the counter has
    // wrapped: after 0xFFFFFFFF the next candidate is 0, so 1 is tried.
    while (id == 0 || s.pending.count(id))
        ++id;
    s.nextId = id + 1;
    Pending p;
    p.buffer = buffer;
    p.size = size;
    p.done = std::move(done);
    p.name = name;
    s.pending.emplace(id, std::move(p));
    {
        std::lock_guard lock(shared->mutex);
        // The guard is read here, on the caller's thread, since its state has no lock for the
        // workers.
        shared->jobs.push_back(Job{id, name, loopbackGuard()});
        // Workers are detached and live as long as the program; a new one is
        // made only when every one is busy.
        if (shared->idle < static_cast<int>(shared->jobs.size()) && shared->workers < kMaxWorkers) {
            // With one idle worker and two queued jobs, 1 < 2 makes a second worker. The new
            // thread waits for this lock and then finds the queue filled, so it needs no
            // notification.
            ++shared->workers;
            std::thread(workerMain, shared).detach();
        }
    }
    shared->wake.notify_one();
    return id;
}

int cancelHostLookup(uint32_t request) {
    if (side().pending.erase(request) == 0) {
        setSocketLastError(wsa::kInvalid);
        return -1;
    }
    if (Shared* shared = worker()) {
        std::lock_guard lock(shared->mutex);
        // Only a job still queued is marked. One already taken up runs to its end and
        // deliverResults drops the result; marking it would leave a stale number behind.
        for (const Job& job : shared->jobs)
            if (job.id == request) shared->cancelled.insert(request);
    }
    return 0;
}

HostResolver setHostResolver(HostResolver resolver) {
    Shared* shared = worker();
    if (!shared) return {};
    std::lock_guard lock(shared->mutex);
    // Swapped under the lock; a look-up already running keeps the copy it took.
    HostResolver previous = std::move(shared->resolver);
    shared->resolver = std::move(resolver);
    return previous;
}

uint32_t hostEntryFirstAddress(const void* buffer) {
    if (!buffer) return kInaddrNone;
    const auto* h = static_cast<const hostent*>(buffer);
    if (!h->h_addr_list || !h->h_addr_list[0] || h->h_length != 4) return kInaddrNone;
    uint32_t addr;
    // Copied bytewise, as the list holds char pointers and not uint32_t objects.
    std::memcpy(&addr, h->h_addr_list[0], 4);
    return addr;
}

size_t pendingHostLookups() {
    return side().pending.size();
}

} // namespace cv::platform
