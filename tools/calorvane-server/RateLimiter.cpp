// SPDX-License-Identifier: GPL-3.0-or-later
#include "RateLimiter.h"

#include <algorithm>

namespace cv::server {

RateLimiter::RateLimiter(uint32_t perSecond, uint32_t burst, uint64_t key)
    : perSecond_(std::max<uint32_t>(perSecond, 1)), capacity_(std::max<int64_t>(burst, 1) * 1000), key_(key) {}

size_t RateLimiter::setOf(uint32_t address) const {
    // splitmix64 of the address under the key.
    uint64_t z = (static_cast<uint64_t>(address) ^ key_) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<size_t>(z % kSets);
}

int64_t RateLimiter::tokensAt(const Slot& s, int64_t nowMs) const {
    const int64_t elapsed = std::max<int64_t>(nowMs - s.lastMs, 0);
    // perSecond replies a second is perSecond milli-tokens a millisecond.
    if (elapsed >= capacity_ / perSecond_) return capacity_;
    return std::min(capacity_, s.milliTokens + elapsed * perSecond_);
}

// A slot for a newcomer in its set: a free one; else that of the newcomer
// seen longest ago; else that of the regular quiet the longest among those
// whose bucket is full again (which loses nothing); else none.
RateLimiter::Slot* RateLimiter::slotForNewcomer(std::array<Slot, kWays>& set, int64_t nowMs) {
    Slot* newcomer = nullptr;
    Slot* regular = nullptr;
    for (auto& s : set) {
        if (!s.used) return &s;
        if (!s.regular) {
            if (!newcomer || s.lastMs < newcomer->lastMs) newcomer = &s;
        } else if (tokensAt(s, nowMs) == capacity_ && (!regular || s.lastMs < regular->lastMs)) {
            regular = &s;
        }
    }
    return newcomer ? newcomer : regular;
}

// The newcomers' shared bucket: kNewcomersPerSecond replies a second is that
// many milli-tokens a millisecond.
bool RateLimiter::newcomerAllowed(int64_t nowMs) {
    const int64_t elapsed = std::max<int64_t>(nowMs - newcomerLastMs_, 0);
    newcomerMilliTokens_ = std::min(kNewcomersPerSecond * 1000,
                                    newcomerMilliTokens_ + std::min<int64_t>(elapsed, 1000) * kNewcomersPerSecond);
    newcomerLastMs_ = std::max(newcomerLastMs_, nowMs);
    if (newcomerMilliTokens_ < 1000) return false;
    newcomerMilliTokens_ -= 1000;
    return true;
}

bool RateLimiter::allow(uint32_t address, int64_t nowMs) {
    auto& set = table_[setOf(address)];
    Slot* slot = nullptr;
    for (auto& s : set)
        if (s.used && s.address == address) slot = &s;
    if (slot) {
        slot->regular = true;
    } else {
        // A newcomer refused by the shared bucket takes no slot either, so
        // that asking twice does not make it a regular past that bucket.
        if (!newcomerAllowed(nowMs)) return false;
        slot = slotForNewcomer(set, nowMs);
        if (!slot) return true;
        *slot = Slot{address, true, false, nowMs, capacity_};
    }
    slot->milliTokens = tokensAt(*slot, nowMs);
    slot->lastMs = nowMs;
    if (slot->milliTokens < 1000) return false;
    slot->milliTokens -= 1000;
    return true;
}

} // namespace cv::server
