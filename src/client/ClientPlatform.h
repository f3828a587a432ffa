// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cv::platform {
class EventLoop;
}

namespace cv::client {

// The few services of the layers below that the client needs, in one place.

// Reads a text value under HKEY_CURRENT_USER\keyPath; false when the key or
// the value is missing or nothing is stored (out is then unchanged).
bool readCurrentUserValue(const std::string& keyPath, const std::string& name, std::string& out);
// Writes a text value, creating the key; a failure is reported only by the result.
bool writeCurrentUserValue(const std::string& keyPath, const std::string& name, const std::string& text);

// Writes several text values under one key in one rewrite of the store. When
// `mayRollBack` is true the rewrite is whole after a kill or a power cut, but a
// power cut soon after it may bring back the store as it was before (see
// platform::Durability::OldOrNew); otherwise it is on disk when this returns.
bool writeCurrentUserValues(const std::string& keyPath,
                            const std::vector<std::pair<std::string, std::string>>& values,
                            bool mayRollBack = false);
// Waits until every value written is in the store's file (a rewrite that may
// roll back is done on a background writer).
void finishCurrentUserWrites();

// The dotted IPv4 address of a host that needs no name server: a dotted
// address (each number read as decimal), "localhost" as 127.0.0.1. Empty for
// any other name.
std::string immediateAddress(const std::string& host);

// The asynchronous look-up of a host name through the socket layer: `done`
// runs later on the loop's thread with 0 and the first dotted IPv4 address, or
// with a Windows Sockets error number and an empty text. Returns the request
// (never 0), or 0 when the look-up could not start (`done` then never runs).
// A cancelled request never calls `done`.
using NameLookupDone = std::function<void(int error, const std::string& dotted)>;
uint32_t startNameLookup(platform::EventLoop& loop, const std::string& host, NameLookupDone done);
void cancelNameLookup(uint32_t request);

// The folder of the running program (a real path) and a file test.
std::string programFolder();
bool fileExistsNative(const std::string& path);

} // namespace cv::client
