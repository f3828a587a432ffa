// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Kilobytes of one line of /proc/self/status ("VmRSS", "VmHWM" ...), or -1
// when the line is not there. Header-only, so the benchmarks can use it too.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace cv::test {

inline int64_t statusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = field + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atoll(line.c_str() + prefix.size());
    return -1;
}

} // namespace cv::test
