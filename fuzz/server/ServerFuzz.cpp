// SPDX-License-Identifier: GPL-3.0-or-later
// What reaches the temperature server from outside: any datagram, any bytes
// in the files and command output its sources read, and any command line. The
// first byte chooses the reader, the rest is the input.
#include "Answer.h"
#include "Options.h"
#include "Sources.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace cv::server;

// Built once as a static in the entry point, so one folder serves the whole run and each input
// overwrites the files of the one before.
struct Scratch {
    std::string dir;
    Scratch() {
        char t[] = "/tmp/cv-fuzz-server-XXXXXX";
        if (!mkdtemp(t)) std::abort();
        dir = t;
        mkdir((dir + "/28-0000000000aa").c_str(), 0700);
    }
    // Mode "wb" truncates, so no tail of a longer earlier input is left behind a shorter one.
    void write(const std::string& path, const std::string& bytes) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

// A reading must hold a finite number within the limit or, failing that, an error text; having
// neither ends the run.
void checkReading(const Reading& r) {
    if (r.celsius && (!std::isfinite(*r.celsius) || std::fabs(*r.celsius) > kMaxAbsCelsius)) std::abort();
    if (!r.celsius && r.error.empty()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    if (size == 0) return 0;
    // The selector byte is dropped here; the empty input has already returned, so size - 1 cannot
    // wrap.
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
    case 0: {
        const Request r = classifyRequest(input);
        // The tag must be a verbatim copy of the request's bytes from offset 2 on, neither empty
        // nor over the limit.
        if (r.kind == RequestKind::Temperature &&
            (r.tag.empty() || r.tag.size() > kMaxTagBytes || input.compare(2, r.tag.size(), r.tag) != 0))
            std::abort();
        break;
    }
    case 1:
        // Finding no number is a valid outcome; only a number that is found has to be finite and
        // in range.
        if (auto v = firstNumber(input); v && (!std::isfinite(*v) || std::fabs(*v) > kMaxAbsCelsius)) std::abort();
        break;
    case 2: {
        scratch.write(scratch.dir + "/28-0000000000aa/w1_slave", input);
        auto s = w1Source(scratch.dir, "");
        checkReading(*s->start(0, 0));
        break;
    }
    case 3: {
        scratch.write(scratch.dir + "/temp1_input", input);
        auto s = hwmonSource(scratch.dir + "/temp1_input");
        checkReading(*s->start(0, 0));
        break;
    }
    case 4: {
        // The words of a command line, split at zero bytes.
        std::vector<std::string> words{"calorvane-server"};
        size_t from = 0;
        // Empty words are kept: the bytes "a", zero, zero, "b" give "a", "" and "b", the last one
        // pushed after the loop.
        for (size_t at; (at = input.find('\0', from)) != std::string::npos; from = at + 1)
            words.push_back(input.substr(from, at - from));
        words.push_back(input.substr(from));
        // These pointers lead into the strings of words, which must not grow or change from here
        // on. The closing null is not counted in the argc passed below.
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        Options o;
        std::string error;
        const ParseResult r = parseOptions(static_cast<int>(words.size()), argv.data(), o, error);
        if (r == ParseResult::Error && error.empty()) std::abort();
        // A command source needs a program to start, so its first word may not be empty.
        if (r == ParseResult::Run && o.source == SourceKind::Command && (o.command.empty() || o.command[0].empty()))
            std::abort();
        if (r == ParseResult::Run && (o.port < 1 || o.port > 65535 || o.rate < 1 || o.burst < 1)) std::abort();
        break;
    }
    }
    return 0;
}
