// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SourceCache.h"

#include <optional>
#include <string>
#include <string_view>

namespace cv::server {

// The longest tag a temperature request may carry: 128 bytes is what every
// client can build (128 bytes of code 255 still sum below the 32767 at which
// a client's check overflows), so longer requests are refused as the wrong
// length.
inline constexpr size_t kMaxTagBytes = 128;

// IPv4 and UDP headers: what every datagram costs on the wire beside its bytes.
inline constexpr size_t kHeaderBytes = 28;

// The reply's allowance: never more than twice the request's bytes on the
// wire, and never more than the 30 bytes a client fetches. A well-formed
// request (4 bytes or more for a reading, 2 for a version) always leaves room
// for its reply, so this only keeps the server from ever becoming an
// amplifier for a forged sender.
bool withinAllowance(size_t requestBytes, size_t replyBytes);

// What a datagram asks for, judged by its bytes alone.
enum class RequestKind { Temperature, Version, Malformed };
struct Request {
    RequestKind kind = RequestKind::Malformed;
    std::string_view tag; // a temperature request's tag (CP1251 bytes)
};
// "tx" + tag + check byte with a tag of 1..kMaxTagBytes bytes, or "v" and
// exactly one byte; anything else (a wrong check byte, a wrong length) is
// malformed.
Request classifyRequest(std::string_view datagram);

// The replies of one server run: a reading reply made from the cached
// reading (dated `ageSeconds` earlier than it was read, for demonstrations of
// the stale sign) and the version reply from --version. The reading reply is
// built once per reading, not once per request.
class Answer {
public:
    Answer(std::string version, long ageSeconds) : version_(std::move(version)), age_(ageSeconds) {}

    const std::string& version() const { return version_; }
    // Nothing while there has never been a good reading.
    const std::string* reading(const std::optional<SourceCache::Good>& last);

private:
    std::string version_;
    long age_;
    std::optional<SourceCache::Good> builtFor_;
    std::string built_;
};

} // namespace cv::server
