// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cv::app {

// What the command line asks of the program before anything else is done:
// no display is opened, no lock taken, nothing handed over to a running stamp.
struct CommandLineAnswer {
    int status = 0;
    std::string out; // for standard output
    std::string err; // for standard error
};

// `args` is the whole command line, the program's name first. Nothing when the
// program is to run (the stamp, or a status bar's feed with --bar); else what
// to print and the exit status: --help (or -h) and --version print and give 0,
// whatever else is there; an option the program does not know (an argument
// beginning with "-", other than "-" itself) gives one line on standard error
// and 2. Arguments that are no options, and everything after "--", are left
// for the program, which repeats them in its autostart entry. --bar takes the
// next argument as its form (the bar checks it), as --bar=FORM does. Qt's
// session option (-session ID, which a session manager restarts the program
// with) is left for Qt.
std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& args);

// The texts themselves.
std::string helpText();
std::string versionText();

} // namespace cv::app
