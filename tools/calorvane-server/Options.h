// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Sources.h"

#include <memory>
#include <string>
#include <vector>

namespace cv::server {

enum class SourceKind { Fixed, File, W1, Hwmon, Command, Curve };

// The server's command line.
struct Options {
    std::string bind = "127.0.0.1";
    int port = 25002;
    SourceKind source = SourceKind::Curve;
    double temp = 0;
    std::string path;                   // --file, --hwmon
    std::string w1Device;               // --w1 [DEVICE]; empty: the first sensor found
    std::string w1Root = "/sys/bus/w1/devices";
    std::vector<std::string> command;   // --command PROGRAM ARG...
    int64_t intervalMs = 5000;
    int64_t commandLimitMs = 5000;
    long age = 0;
    std::string version = "1.06";       // --report-version: what the version request is told
    uint32_t rate = 4;                  // replies a second to one address, once its burst is spent
    uint32_t burst = 128;               // replies one address may have at once
    bool verbose = false;
    bool requireConfinement = false;    // refuse to run when the server cannot confine itself
};

enum class ParseResult { Run, Help, Version, Error };

// Reads argv into `o`. On Error, `error` says what is wrong.
ParseResult parseOptions(int argc, char** argv, Options& o, std::string& error);
// The --help text: every option.
std::string usageText();
// The --version text: the server's own version.
std::string versionText();
// The source the options name.
std::unique_ptr<Source> makeSource(const Options& o);

} // namespace cv::server
