// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Wait.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
// The inner test sits inside a check for __has_feature because a preprocessor without that macro
// could not parse the call.
#define CV_TESTS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CV_TESTS_SANITIZED 1
#endif

namespace cv::test {

namespace {

// An idle machine meets its limits with room to spare; the factors cover a
// machine loaded beyond its cores, and the sanitizers' slowdown of a Qt
// program (about twice) on top.
#ifdef CV_TESTS_SANITIZED
constexpr double kFactor = 6;
#else
constexpr double kFactor = 3;
#endif

double chosenPatience() {
    // An empty variable counts as unset and gives no message.
    if (const char* p = std::getenv("CALORVANE_TEST_PATIENCE"); p && *p) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        // The whole text must be a number, so "3x" is refused, and a NaN fails both comparisons.
        if (end != p && *end == '\0' && v >= 1 && v <= 1000) return v;
        std::fprintf(stderr, "CALORVANE_TEST_PATIENCE=%s is not a number from 1 to 1000; ignored\n", p);
    }
    return kFactor;
}

bool poll(const std::function<bool()>& condition, int ms) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(ms);
    auto nap = std::chrono::milliseconds(20);
    for (;;) {
        if (condition()) return true;
        const auto now = clock::now();
        // The last look after the deadline catches a condition that came true during the final
        // sleep.
        if (now >= deadline) return condition();
        // The nap is cut to the time left plus 1 ms, so that the next round finds the deadline
        // passed.
        std::this_thread::sleep_for(
            std::min<clock::duration>(nap, deadline - now + std::chrono::milliseconds(1)));
        // Whole milliseconds: 20, 25, 31, 38, 47 and so on up to 100.
        nap = std::min(nap * 5 / 4, std::chrono::milliseconds(100));
    }
}

} // namespace

double patience() {
    // Read once per process, so a later change of the environment has no effect.
    static const double factor = chosenPatience();
    return factor;
}

int patient(int ms) {
    // The product is a double, capped at an hour (3600000 ms), so it fits an int; 5000 at factor 3
    // gives 15000.
    return static_cast<int>(std::min(ms * patience(), 3.6e6));
}

bool waitFor(const std::function<bool()>& condition, int ms) {
    return poll(condition, patient(ms));
}

bool waitForExactly(const std::function<bool()>& condition, int ms) {
    return poll(condition, ms);
}

std::string within(int ms) {
    const int limit = patient(ms);
    char text[48];
    std::snprintf(text, sizeof text, "within %.1f s", limit / 1000.0);
    return text;
}

} // namespace cv::test
