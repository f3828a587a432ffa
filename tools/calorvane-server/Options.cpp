// SPDX-License-Identifier: GPL-3.0-or-later
#include "Options.h"

#include "base/Version.h"
#include "protocol/TemperProtocol.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cv::server {

namespace {

// Accepts base 10 only, and the whole text must be used up: "12x" gives nothing. Leading blanks
// and a plus sign pass, since strtol takes them.
std::optional<long> parseWhole(const std::string& text, long lo, long hi) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise refuse a
    // good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end || errno == ERANGE || v < lo || v > hi) return std::nullopt;
    return v;
}

} // namespace

// The defaults in this text are written out by hand and repeat the initial values in Options, so a
// change to one needs the same change here.
std::string usageText() {
    return "usage: calorvane-server [--bind ADDRESS] [--port PORT] [SOURCE] [--interval SECONDS]\n"
           "                        [--age SECONDS] [--report-version VERSION] [--rate N]\n"
           "                        [--burst N] [--verbose] [--require-confinement]\n"
           "       calorvane-server --help | --version\n"
           "Answers the thermometer's temperature and version requests over UDP.\n"
           "Every option that takes a value takes it as the next word or after '='\n"
           "(--bind 0.0.0.0 or --bind=0.0.0.0).\n"
           "\n"
           "Where it listens:\n"
           "  --bind ADDRESS     a local IPv4 address (default 127.0.0.1; 0.0.0.0 for every\n"
           "                     interface, such as the home network)\n"
           "  --port PORT        UDP port (default 25002)\n"
           "\n"
           "SOURCE, one of (default --curve):\n"
           "  --temp CELSIUS     a fixed temperature\n"
           "  --file PATH        the first number in a file\n"
           "  --w1 [DEVICE]      a 1-wire DS18B20 sensor: DEVICE (such as 28-0316a2799cff)\n"
           "                     or the first one found\n"
           "  --w1-root DIR      where the 1-wire devices are (default /sys/bus/w1/devices)\n"
           "  --hwmon PATH       a hardware-monitor input in millidegrees, such as\n"
           "                     /sys/class/hwmon/hwmon0/temp1_input\n"
           "  --command PROGRAM [ARG...]\n"
           "                     the first number PROGRAM prints; it is run directly, not\n"
           "                     through a shell, and takes every argument after it; it may\n"
           "                     read and run any file, but write only to /dev/null (its\n"
           "                     standard error). Its answer counts once PROGRAM itself has\n"
           "                     exited with status 0; whatever it started is then ended,\n"
           "                     even what left its process group or session\n"
           "  --timeout SECONDS  the command's time limit; at it the command is killed with\n"
           "                     everything it started (default 5)\n"
           "  --curve            a simulated day curve, for demonstrations\n"
           "\n"
           "  --interval SECONDS read the source at most this often (default 5); replies carry\n"
           "                     the value and time of the last good reading, so a dead\n"
           "                     sensor shows as a stale reading on the thermometers\n"
           "  --age SECONDS      date readings this many seconds earlier (default 0)\n"
           "  --report-version VERSION\n"
           "                     the program version to report to the thermometers (default\n"
           "                     1.06); a newer one offers them an update. Formerly --version\n"
           "  --rate N           once its burst is spent, at most N replies a second to one\n"
           "                     address (default 4)\n"
           "  --burst N          at most N replies at once to one address (default 128: 64\n"
           "                     thermometers behind one address starting together, each\n"
           "                     with its reading and its version)\n"
           "  --verbose          one log line per exchange (otherwise one per change of the\n"
           "                     source and one a minute of totals)\n"
           "  --require-confinement\n"
           "                     refuse to start when the server cannot confine itself\n"
           "  --version          print the server's own version and exit\n"
           "  --help             this text\n"
           "\n"
           "Before it answers anything the server confines itself (Linux Landlock): it\n"
           "writes, creates, removes and renames nothing, and reads only its source: the\n"
           "folder of --file, the --hwmon input, the 1-wire devices and their bus masters;\n"
           "--temp and --curve read nothing. Where the kernel lacks this, it says so once\n"
           "and runs on, unless --require-confinement is given.\n";
}

// This is the server's own version, from the build's constants; the one told to the thermometers
// is Options::version.
std::string versionText() {
    return "calorvane-server " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
           std::to_string(kVersionPatch) + "\n";
}

// Walks the words from left to right and writes each accepted value into `o` at once, so after an
// Error `o` may be partly filled. The lambdas in the loop share `a`, `v`, `inline_` and `i`: they
// fetch the option's value, move past the words they use and set `error` when they fail, so a
// caller only has to return.
ParseResult parseOptions(int argc, char** argv, Options& o, std::string& error) {
    // Counts source options given, not distinct ones, so "--temp 1 --temp 2" is refused as well.
    // --w1-root does not count, as it selects no source.
    int sources = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // --name=value is --name value.
        std::optional<std::string> inline_;
        if (a.rfind("--", 0) == 0) {
            // Only the first '=' splits, so "--file=a=b" names the file "a=b".
            if (const size_t eq = a.find('='); eq != std::string::npos) {
                inline_ = a.substr(eq + 1);
                a.resize(eq);
            }
        }
        std::string v;
        // Puts the option's value in `v`, from after the '=' if there was one, else from the next
        // word, which it consumes by moving `i`. The next word is taken even when it begins with
        // '-', so that "--temp -5" can give a negative temperature. An empty value after '='
        // counts as given, and it is left to each option to refuse it.
        auto value = [&]() {
            if (inline_) {
                v = *inline_;
                inline_.reset();
                return true;
            }
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        // An option without a value given one after '='.
        auto flag = [&]() {
            // Without this check "--verbose=no" would turn logging on.
            if (!inline_) return true;
            error = a + " takes no value";
            return false;
        };
        // A whole number lo..hi as the option's value; nothing, with the error set, otherwise.
        auto whole = [&](long lo, long hi, const char* what) -> std::optional<long> {
            // value() has already set its own error here, so the range message below is not
            // reached.
            if (!value()) return std::nullopt;
            auto n = parseWhole(v, lo, hi);
            if (!n) error = std::string("bad ") + what + " '" + v + "' (" + std::to_string(lo) + ".." + std::to_string(hi) + ")";
            return n;
        };
        auto seconds = [&](long lo, long hi, int64_t& outMs) {
            // Skipping the two dashes makes the option's name serve in the message, as in "bad
            // interval '0' (1..3600)".
            auto s = whole(lo, hi, a.c_str() + 2);
            // The options hold milliseconds, so 5 is stored as 5000; a refused value leaves the
            // old one in place.
            if (s) outMs = *s * 1000;
            return s.has_value();
        };
        if (a == "--help" || a == "-h") {
            if (!flag()) return ParseResult::Error;
            // Returns at once: words after it are not looked at, but an error in a word before it
            // has already won.
            return ParseResult::Help;
        } else if (a == "--version") {
            // Once the version to report: "--version 1.07" is refused, not
            // taken for a request to print the server's own and stop.
            if (inline_ || (i + 1 < argc && argv[i + 1][0] != '-')) {
                error = "--version takes no value (the version to report to the thermometers is --report-version)";
                return ParseResult::Error;
            }
            return ParseResult::Version;
        } else if (a == "--bind") {
            // The address is taken as it stands; its form is not checked while parsing.
            if (!value()) return ParseResult::Error;
            o.bind = v;
        } else if (a == "--port") {
            // Port 0, which would let the system pick a port, is out of range.
            auto p = whole(1, 65535, "port");
            if (!p) return ParseResult::Error;
            o.port = static_cast<int>(*p);
        } else if (a == "--temp") {
            if (!value()) return ParseResult::Error;
            auto t = firstNumber(v);
            // The value must begin with something other than a blank and hold no space, so " 21"
            // and "21 C" are refused. For an empty or all-blank text find_first_not_of gives npos,
            // which is not 0 either.
            if (!t || v.find_first_not_of(" \t") != 0 || v.find(' ') != std::string::npos) {
                error = "bad temperature '" + v + "' (-1000..1000)";
                return ParseResult::Error;
            }
            o.source = SourceKind::Fixed;
            o.temp = *t;
            ++sources;
        } else if (a == "--file" || a == "--hwmon") {
            if (!value()) return ParseResult::Error;
            // --file and --hwmon share `path`; `source` alone tells which way it will be read.
            o.path = v;
            o.source = a == "--file" ? SourceKind::File : SourceKind::Hwmon;
            ++sources;
        } else if (a == "--w1") {
            // The device is optional: the next word unless it is an option.
            if (inline_ || (i + 1 < argc && argv[i + 1][0] != '-')) {
                // The result can be ignored: the condition above has made sure of a value, inline
                // or as the next word.
                value();
                o.w1Device = v;
                // The name must be a single path component, so that it cannot lead out of the
                // 1-wire folder. "--w1=" ends here too, with an empty name; to get the first
                // sensor found, --w1 must stand without a value.
                if (o.w1Device.empty() || o.w1Device.find('/') != std::string::npos || o.w1Device == "." ||
                    o.w1Device == "..") {
                    error = "bad w1 device '" + o.w1Device + "' (a name such as 28-0316a2799cff)";
                    return ParseResult::Error;
                }
            }
            o.source = SourceKind::W1;
            ++sources;
        } else if (a == "--w1-root") {
            if (!value()) return ParseResult::Error;
            o.w1Root = v;
        } else if (a == "--command") {
            // Once this has passed, `command` gets at least one element below, which is what makes
            // the call of front() valid.
            if (!inline_ && i + 1 >= argc) {
                error = "--command needs a program";
                return ParseResult::Error;
            }
            o.command.clear();
            // With "--command=prog a b" the inline value is the program and the rest its
            // arguments, giving prog, a, b.
            if (inline_) o.command.push_back(*inline_);
            // Takes every remaining word, even those that look like server options, so --command
            // has to come last on the line.
            o.command.insert(o.command.end(), argv + i + 1, argv + argc);
            if (o.command.front().empty()) {
                error = "--command needs a program";
                return ParseResult::Error;
            }
            // Ends the loop, since the remaining words belong to the command.
            i = argc;
            o.source = SourceKind::Command;
            ++sources;
        } else if (a == "--timeout") {
            // This limit is used only by a command source; with another source it is accepted and
            // has no effect.
            if (!seconds(1, 600, o.commandLimitMs)) return ParseResult::Error;
        } else if (a == "--curve") {
            if (!flag()) return ParseResult::Error;
            o.source = SourceKind::Curve;
            ++sources;
        } else if (a == "--interval") {
            if (!seconds(1, 3600, o.intervalMs)) return ParseResult::Error;
        } else if (a == "--age") {
            // The upper bound is 100 years of 365 days, 3153600000 seconds. Zero is allowed and
            // leaves readings at their real time.
            auto s = whole(0, 100L * 365 * 86400, "age");
            if (!s) return ParseResult::Error;
            o.age = *s;
        } else if (a == "--report-version") {
            if (!value()) return ParseResult::Error;
            // Whatever a client decodes as a version, in the five bytes it fetches.
            if (!protocol::decodeVersionReply(v) || v.find_first_of(" \t+-") != std::string::npos) {
                error = "bad version '" + v + "' (like 2, 1.06 or 1,10)";
                return ParseResult::Error;
            }
            o.version = v;
        } else if (a == "--rate") {
            // The lower bound of 1 means that the limit cannot be switched off with 0.
            auto r = whole(1, 1000000, "rate");
            if (!r) return ParseResult::Error;
            o.rate = static_cast<uint32_t>(*r);
        } else if (a == "--burst") {
            auto b = whole(1, 1000000, "burst");
            if (!b) return ParseResult::Error;
            o.burst = static_cast<uint32_t>(*b);
        } else if (a == "--verbose") {
            if (!flag()) return ParseResult::Error;
            o.verbose = true;
        } else if (a == "--require-confinement") {
            if (!flag()) return ParseResult::Error;
            o.requireConfinement = true;
        } else {
            // Stray words without dashes end here too. A value after '=' has been cut off by now,
            // so "--foo=3" is reported as '--foo'.
            error = "unknown option '" + a + "'";
            return ParseResult::Error;
        }
    }
    // Checked after the loop, so a bad value anywhere on the line is reported first, and --help or
    // --version returns before this matters.
    if (sources > 1) {
        error = "choose one of --temp, --file, --w1, --hwmon, --command and --curve";
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

// Expects options that parseOptions has accepted, as it checks nothing again. Fields of the
// sources not chosen are ignored.
std::unique_ptr<Source> makeSource(const Options& o) {
    switch (o.source) {
    case SourceKind::Fixed:
        return fixedSource(o.temp);
    case SourceKind::File:
        return fileSource(o.path);
    case SourceKind::W1:
        return w1Source(o.w1Root, o.w1Device);
    case SourceKind::Hwmon:
        return hwmonSource(o.path);
    case SourceKind::Command:
        return commandSource(o.command, o.commandLimitMs);
    case SourceKind::Curve:
        // Leaves the switch for the return below, which also gives a value outside the enum a
        // source instead of running off the end of the function.
        break;
    }
    return curveSource();
}

} // namespace cv::server
