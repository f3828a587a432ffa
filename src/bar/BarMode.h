// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

namespace cv::bar {

// The program's status-bar mode, `--bar json` or `--bar text` (also written
// `--bar=json`): the reading on standard output, one line per change, with no
// window, tray or dialog and no hand-over to a running stamp (several bars may
// run at once). SIGTERM and SIGINT end it at once with status 0; so does its
// standard output closing.
//
// Returns nothing when the command line asks for no bar (the program then
// starts as usual), else the exit status of the bar run: 2 for a `--bar`
// without a known form, 1 when the client cannot start.
std::optional<int> runIfAsked(int argc, char** argv);

} // namespace cv::bar
