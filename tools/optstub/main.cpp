// SPDX-License-Identifier: GPL-3.0-or-later
// calorvane-optstub: a stand-in for the options tool.
//
//   calorvane-optstub <handle>|<reading> [--stdin] [command ...]
//
// It opens a receiver of its own on the local text channel, announces it with
// "W=<its handle>" to the handle it was given, and then sends each command of
// its command line, and with --stdin each line of its input, to that handle.
// It answers every "W=2" by announcing itself again before its handling of
// "W=2" returns, and ends on "W=0" or when the program it serves is gone.
//
// Environment, for tests: CALORVANE_OPTSTUB_LOG names a file to which it
// appends "args <argument>" and "pid <its process id>" once and "got <text>"
// for every text it receives;
// CALORVANE_OPTSTUB_COMMANDS holds further commands, one a line, sent after the
// announcement; CALORVANE_OPTSTUB_MUTE=1 makes it a tool that never answers
// "W=2" (an unresponsive tool).
#include "base/Cp1251.h"
#include "platform/processes/TextChannel.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace cv;
using namespace cv::platform;

namespace {

void logLine(const std::string& line) {
    const char* path = std::getenv("CALORVANE_OPTSTUB_LOG");
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// The program's receiver is gone once its name has left the channel folder.
bool peerIsGone(ChannelHandle peer) {
    std::string dir = TextChannel::folder();
    struct stat st {};
    return dir.empty() || ::lstat((dir + "/" + std::to_string(peer)).c_str(), &st) != 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <handle>|<reading> [--stdin] [command ...]\n", argv[0]);
        return 2;
    }
    const std::string first = argv[1];
    logLine("args " + first);
    logLine("pid " + std::to_string(::getpid()));
    char* end = nullptr;
    errno = 0;
    long peerLong = std::strtol(first.c_str(), &end, 10);
    if (errno || end == first.c_str() || (*end != '|' && *end != '\0') || peerLong <= 0 ||
        peerLong > INT32_MAX) {
        std::fprintf(stderr, "optstub: no handle in \"%s\"\n", first.c_str());
        return 2;
    }
    const auto peer = static_cast<ChannelHandle>(peerLong);

    bool useStdin = false;
    std::vector<std::string> commands;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stdin") == 0)
            useStdin = true;
        else
            commands.push_back(argv[i]);
    }
    if (const char* more = std::getenv("CALORVANE_OPTSTUB_COMMANDS"))
        for (const std::string& c : lines(more))
            commands.push_back(c);
    const char* muteVar = std::getenv("CALORVANE_OPTSTUB_MUTE");
    const bool mute = muteVar && std::strcmp(muteVar, "1") == 0;

    TextChannel channel;
    bool quit = false;
    ChannelHandle self = 0;
    auto announce = [&] {
        SendResult r = channel.send(peer, "W=" + std::to_string(self));
        if (r != SendResult::Delivered)
            std::fprintf(stderr, "optstub: announcing to %d: %s\n", peer, sendResultName(r));
        return r;
    };
    std::string error;
    self = channel.openReceiver(
        [&](const std::string& bytes) {
            const std::string text = fromCp1251(bytes);
            logLine("got " + text);
            if (text == "W=2") {
                if (!mute) announce();
            } else if (text == "W=0") {
                quit = true;
            } else if (text == "W=1") {
                std::printf("optstub: asked to come to the front\n");
            } else if (text.rfind("F=", 0) == 0) {
                std::printf("optstub: the stamp uses the font %s\n", text.c_str() + 2);
            }
            std::fflush(stdout);
        },
        &error);
    if (self == 0) {
        std::fprintf(stderr, "optstub: %s\n", error.c_str());
        return 1;
    }
    if (announce() != SendResult::Delivered) return 1;

    for (const std::string& c : commands) {
        SendResult r = channel.send(peer, toCp1251(c));
        if (r != SendResult::Delivered)
            std::fprintf(stderr, "optstub: \"%s\": %s\n", c.c_str(), sendResultName(r));
    }

    std::string pending;
    bool stdinOpen = useStdin;
    while (!quit) {
        bool ready = channel.pump(200, stdinOpen ? STDIN_FILENO : -1);
        if (ready) {
            char buf[512];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;
            } else {
                pending.append(buf, static_cast<size_t>(n));
                size_t nl;
                while ((nl = pending.find('\n')) != std::string::npos) {
                    std::string line = pending.substr(0, nl);
                    pending.erase(0, nl + 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    if (!line.empty()) channel.send(peer, toCp1251(line));
                }
            }
        }
        if (!quit && peerIsGone(peer)) break;
    }
    return 0;
}
