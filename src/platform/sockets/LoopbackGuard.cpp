// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sockets/LoopbackGuard.h"

namespace cv::platform {

namespace {
// Keeps one switch and one growing list of attempts for the whole program, both without a lock, so
// callers must keep to one thread.
struct GuardState {
    bool on = false;
    std::vector<GuardedAttempt> attempts;
};
GuardState& state() {
    static GuardState s;
    return s;
}
} // namespace

void setLoopbackGuard(bool on) {
    state().on = on;
}
bool loopbackGuard() {
    return state().on;
}
std::vector<GuardedAttempt> guardedAttempts() {
    // Returns a copy, which a later clearGuardedAttempts leaves alone.
    return state().attempts;
}
void clearGuardedAttempts() {
    state().attempts.clear();
}

// Used by the socket shim.
void recordGuardedAttempt(GuardedAttempt attempt) {
    state().attempts.push_back(std::move(attempt));
}

} // namespace cv::platform
