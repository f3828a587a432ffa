// SPDX-License-Identifier: GPL-3.0-or-later
#include "Answer.h"

#include "protocol/TemperProtocol.h"

#include <ctime>

namespace cv::server {

// A 4-byte request allows 2 * (4 + 28) = 64 bytes on the wire, so a 30-byte reply, 58 with
// headers, passes.
bool withinAllowance(size_t requestBytes, size_t replyBytes) {
    return replyBytes <= 30 && replyBytes + kHeaderBytes <= 2 * (requestBytes + kHeaderBytes);
}

Request classifyRequest(std::string_view d) {
    if (d.size() == 2 && d[0] == 'v') return {RequestKind::Version, {}};
    // The 3 bytes beside the tag are "tx" and the check byte, so 131 bytes is the longest datagram
    // that gets parsed.
    if (d.size() > kMaxTagBytes + 3) return {};
    if (auto tag = protocol::temperRequestTag(d)) return {RequestKind::Temperature, *tag};
    return {};
}

const std::string* Answer::reading(const std::optional<SourceCache::Good>& last) {
    if (!last) return nullptr;
    if (!builtFor_ || builtFor_->at != last->at || builtFor_->celsius != last->celsius) {
        const std::time_t stamp = last->at - age_;
        std::tm tm{};
        localtime_r(&stamp, &tm);
        // Cleared before the attempt, so a failed build leaves it empty and the caller gets null.
        built_.clear();
        try {
            const DateTime t = DateTime::fromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                                   tm.tm_min, tm.tm_sec);
            if (auto reply = protocol::encodeReadingReply(t, last->celsius)) built_ = *reply;
        } catch (...) {
            // A date outside what the protocol can carry: no reply.
        }
        // Set after a failure too, so a reading that cannot be encoded is not tried again for each
        // request.
        builtFor_ = last;
    }
    return built_.empty() ? nullptr : &built_;
}

} // namespace cv::server
