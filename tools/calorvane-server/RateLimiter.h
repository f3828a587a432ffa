// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cv::server {

// At most `perSecond` replies per second to one IPv4 source address (a token
// bucket of `perSecond` replies that refills at that rate). The table has a
// fixed size, so a flood from ever new (spoofed) addresses cannot make it
// grow: it is set-associative, the set chosen by a keyed hash (the key drawn
// at start, so that no sender can aim at the set of a known client), and a
// slot is taken over only when its address has been quiet long enough for
// its bucket to be full again, which loses nothing. When every slot of the
// set is busy, a new address gets no reply until one is free again;
// addresses already in the table are never pushed out by newcomers.
class RateLimiter {
public:
    static constexpr size_t kSets = 1024;
    static constexpr size_t kWays = 4;

    RateLimiter(uint32_t perSecond, uint64_t key);

    // True when a reply may go to `address` (host order) at monotonic time
    // `nowMs`; the reply is then counted.
    bool allow(uint32_t address, int64_t nowMs);

private:
    struct Slot {
        uint32_t address = 0;
        bool used = false;
        int64_t lastMs = 0;
        int64_t milliTokens = 0; // a thousandth of a reply
    };
    int64_t tokensAt(const Slot& s, int64_t nowMs) const;
    size_t setOf(uint32_t address) const;

    int64_t perSecond_;
    int64_t capacity_; // milli-tokens
    uint64_t key_;
    std::array<std::array<Slot, kWays>, kSets> table_{};
};

} // namespace cv::server
