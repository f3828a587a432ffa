// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

namespace cv::opttool {

class frmOptTool;

// The options tool's run: checks the one argument "<txtMsg handle>|<reading>",
// opens the window and runs until it closes; the process's exit status.
// started, when given, is called with the open window before it is shown, and
// log, when given, receives the tool's log lines (the tests' driven tool).
int runOptTool(int argc, char** argv, const std::function<void(frmOptTool&)>& started = {},
               const std::function<void(const std::string&)>& log = {});

} // namespace cv::opttool
