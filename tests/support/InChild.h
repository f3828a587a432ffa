// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace cv::test {

// Runs `body` in a forked child, for what must not touch the test process
// (such as confining it for good). What the body returns (empty: all well)
// comes back as the result; a child that dies says so. The body gets a pipe
// end to read from the parent and one to write to it; `parent`, if given,
// runs meanwhile with the other two ends, for a handshake.
std::string inChild(const std::function<std::string(int fromParent, int toParent)>& body,
                    const std::function<void(int toChild, int fromChild)>& parent = {});

// Runs the current test once more, in a fresh process of this test program
// (the same executable, filtered to this one test), for a test about what a
// process has loaded so far (plugins, fonts) when others ran before it in this
// process. Empty when it passed there; else what it printed. In that fresh
// process it is never asked again (it says so instead).
std::string runCurrentTestAlone();

} // namespace cv::test
