// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cv::server {

// At most `burst` replies at once, and `perSecond` replies a second after
// that, to one IPv4 source address: a token bucket per address. A household
// behind one address (32 thermometers and more, polling in step, each with
// its version request at the start) fits in the burst; a forged flood that
// names one victim gets no more than that.
//
// The table has a fixed size, so a flood from ever new (forged) addresses
// cannot make it grow: it is set-associative, the set chosen by a keyed hash
// (the key drawn at start, so that no sender can aim at the set of a known
// client). An address that has asked more than once is a regular, and keeps
// its slot until its bucket is full again; an address seen once is a
// newcomer, whose slot the next newcomer of its set may take. A flood of
// one-off addresses therefore turns over only the newcomers' slots: the
// regulars (the household between its polls) stay, and every newcomer, a
// real thermometer's first request among them, is answered once. Only when
// every slot of the set belongs to a regular whose bucket is not yet full is
// a newcomer answered without a slot: the flood that fills every set so
// needs four addresses per set asking at the rate all the time, and still
// draws at most one reply per datagram it sends.
class RateLimiter {
public:
    static constexpr size_t kSets = 1024;
    static constexpr size_t kWays = 4;
    static constexpr int64_t kNewcomersPerSecond = 65536;

    RateLimiter(uint32_t perSecond, uint32_t burst, uint64_t key);

    // True when a reply may go to `address` (host order) at monotonic time
    // `nowMs`; the reply is then counted.
    bool allow(uint32_t address, int64_t nowMs);

private:
    struct Slot {
        uint32_t address = 0;
        bool used = false;
        bool regular = false;
        int64_t lastMs = 0;
        int64_t milliTokens = 0; // a thousandth of a reply
    };
    int64_t tokensAt(const Slot& s, int64_t nowMs) const;
    size_t setOf(uint32_t address) const;
    Slot* slotForNewcomer(std::array<Slot, kWays>& set, int64_t nowMs);
    bool newcomerAllowed(int64_t nowMs);

    int64_t perSecond_;
    int64_t capacity_; // milli-tokens
    uint64_t key_;
    int64_t newcomerMilliTokens_ = kNewcomersPerSecond * 1000;
    int64_t newcomerLastMs_ = 0;
    std::array<std::array<Slot, kWays>, kSets> table_{};
};

} // namespace cv::server
