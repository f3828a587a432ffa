// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace cv::test {

// The tests that run real processes (the program, the server, X servers,
// window managers, tray hosts, the X tools) wait for an event: a window
// mapped, a property set, a line printed, a file written. Their limits are
// written as an idle machine and a normal build need them; a run allows more:
//   - a sanitizer build runs every process several times slower;
//   - a busy machine (two cores in CI, other builds beside) slower again.
// A limit only bounds a wait that fails, so a generous one costs nothing while
// the event comes. CALORVANE_TEST_PATIENCE (a number) sets the factor instead.

// The factor this run applies to every limit (at least 1).
double patience();

// `ms` (an idle machine's limit) as this run allows for it.
int patient(int ms);

// Polls `condition` until it holds or patient(ms) milliseconds have passed;
// the last evaluation is returned. It polls every 20 ms at first and less
// often the longer it waits (up to every 100 ms), so that a long wait on
// conditions that run a tool does not itself load the machine.
bool waitFor(const std::function<bool()>& condition, int ms);

// The same without the factor: for a wait whose length is itself the point
// (a delay that a test holds on purpose).
bool waitForExactly(const std::function<bool()>& condition, int ms);

// "within N s" for a failure message, N being the limit as this run applies it.
std::string within(int ms);

} // namespace cv::test
