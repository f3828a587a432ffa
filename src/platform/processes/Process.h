// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cv::platform {

// Starts a program without waiting for it: an argument vector, never a shell.
// `program` is a native path. Returns the process id, or -1 (with errno kept)
// when the program could not be started. The child is reaped in the background
// so that it never lingers as a zombie.
long startProgram(const std::string& program, const std::vector<std::string>& args);

// Tests replace the starter to record what would have been run.
using ProgramStarter = std::function<long(const std::string& program, const std::vector<std::string>& args)>;
ProgramStarter setProgramStarter(ProgramStarter starter); // an empty one restores the real one; returns the previous

} // namespace cv::platform
