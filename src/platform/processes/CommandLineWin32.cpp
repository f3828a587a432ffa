// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/processes/CommandLineWin32.h"

namespace cv::platform::win32 {

// Joins an argument vector into one command line, holding back each run of backslashes until the
// next character shows whether it must be doubled.
std::string quoteCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (i > 0) line += ' ';
        if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += a;
            continue;
        }
        line += '"';
        size_t backslashes = 0;
        for (char c : a) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // One backslash before a quote becomes three: two for itself and one to escape the
            // quote.
            if (c == '"') backslashes = backslashes * 2 + 1;
            line.append(backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

} // namespace cv::platform::win32
