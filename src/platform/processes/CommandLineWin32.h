// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace cv::platform::win32 {

// The command line of CreateProcess for an argument vector: each argument
// that is empty or holds a space, a tab, a newline or a double quote is put in
// double quotes, with its quotes escaped and the backslashes before a quote
// (or before the closing quote) doubled, so that CommandLineToArgvW and the C
// runtime give back the vector unchanged. The first element (the program) is
// quoted the same way; it may not hold a double quote, which no path can.
std::string quoteCommandLine(const std::vector<std::string>& argv);

} // namespace cv::platform::win32
