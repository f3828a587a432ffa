// SPDX-License-Identifier: GPL-3.0-or-later
#include "RateLimiter.h"

#include <algorithm>

namespace cv::server {

RateLimiter::RateLimiter(uint32_t perSecond, uint64_t key)
    : perSecond_(std::max<uint32_t>(perSecond, 1)), capacity_(perSecond_ * 1000), key_(key) {}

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

bool RateLimiter::allow(uint32_t address, int64_t nowMs) {
    auto& set = table_[setOf(address)];
    Slot* slot = nullptr;
    for (auto& s : set)
        if (s.used && s.address == address) slot = &s;
    if (!slot) {
        // A free slot, or the one quiet the longest among those whose bucket is full again.
        for (auto& s : set) {
            if (!s.used) {
                slot = &s;
                break;
            }
            if (tokensAt(s, nowMs) == capacity_ && (!slot || s.lastMs < slot->lastMs)) slot = &s;
        }
        if (!slot) return false;
        *slot = Slot{address, true, nowMs, capacity_};
    }
    slot->milliTokens = tokensAt(*slot, nowMs);
    slot->lastMs = nowMs;
    if (slot->milliTokens < 1000) return false;
    slot->milliTokens -= 1000;
    return true;
}

} // namespace cv::server
