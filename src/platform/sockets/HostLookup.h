// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cv::platform {

class EventLoop;

// Host-name look-ups, IPv4 only.
//
// resolveHostIPv4 is the blocking form: it runs getaddrinfo and may wait for a
// name server, except for a dotted address, which never blocks. With `guarded`
// (the loopback guard's rule) it answers only from numeric addresses, the
// names "localhost" and "*.localhost", the hosts file and the machine's own
// name (loopback when the file does not list it), and sets *guardMiss
// when a real look-up would have asked a name server. Returns 0 with the
// addresses in network byte order, or a Windows Sockets number (11001 for a
// name that does not resolve).
int resolveHostIPv4(const std::string& name, bool guarded, std::vector<uint32_t>* addresses,
                    std::string* officialName = nullptr, bool* guardMiss = nullptr);

// The asynchronous look-up. The name is resolved on a worker thread (a few of
// them, so that one name server that never answers cannot hold up the next
// look-up), never on the loop's thread; the result comes back through a
// descriptor the loop watches. A request cancelled before a worker took it up
// is never resolved. On completion, on the loop's thread, a host
// entry (struct hostent with every pointer inside the block) is written into
// `buffer` and `done` is called with the request handle and the error (0, or
// 11001 and its kind, or 10055 when the entry does not fit the block).
//
// Returns the request handle (never 0), or 0 with socketLastError() set. The
// buffer must stay valid until `done` runs or the request is cancelled.
using HostLookupDone = std::function<void(uint32_t request, uint16_t error)>;
uint32_t startHostLookup(EventLoop& loop, const std::string& name, void* buffer, size_t size,
                         HostLookupDone done);

// A resolver that stands in for the system's name look-up of every name that
// is not a dotted address: tests point it at a name server of their own on
// loopback. It runs on a worker thread and returns 0 with the addresses in
// network byte order, or a Windows Sockets number. An empty resolver restores
// the system's look-up. Returns the previous one.
using HostResolver = std::function<int(const std::string& name, std::vector<uint32_t>* addresses)>;
HostResolver setHostResolver(HostResolver resolver);

// Cancels a request: its result is dropped, nothing is written and `done` is
// not called. Returns 0, or -1 with 10022 when the request is not pending.
int cancelHostLookup(uint32_t request);

// The first address of the host entry in a block written by a look-up, in
// network byte order; kInaddrNone (all bits set) when it has none.
uint32_t hostEntryFirstAddress(const void* buffer);

// Requests started and neither completed nor cancelled.
size_t pendingHostLookups();

} // namespace cv::platform
