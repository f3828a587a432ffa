// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the fuzz targets (header only; this folder builds nothing).

#include "platform/sockets/LoopbackGuard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/processes/Process.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cv::fuzz {

// A scratch folder for the files a target reads and writes. It lives in
// memory (/dev/shm) when that is available, because the stores flush every
// write to disk and a fuzzer writes hundreds of thousands of files.
inline std::string scratchFolder(const char* name) {
    std::string base = "/dev/shm";
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(base.c_str(), W_OK) != 0)
        base = "/tmp";
    std::string tmpl = base + "/cv-fuzz-" + name + "-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}

// What every target needs before its first input: no packet may leave
// loopback, no message box may wait for a user, no program may be started,
// and the per-user stores live in the scratch folder.
inline std::string setUpProcess(const char* name) {
    platform::setLoopbackGuard(true);
    platform::setMessageBoxHandler([](const platform::MessageBoxRequest&) { return platform::MsgResult::Ok; });
    platform::setProgramStarter([](const std::string&, const std::vector<std::string>&) { return 1L; });
    const std::string dir = scratchFolder(name);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return dir;
}

inline void writeBytes(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

// Makes the folder of a file, for the plain writes of a target's input files.
inline void makeFolderOf(const std::string& path) {
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
}

// A check that failed: the fuzzer reports the input that broke it.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

#define CV_FUZZ_CHECK(cond)                                                                                  \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            ::cv::fuzz::fail(#cond);                                                                         \
    } while (0)

// Takes the input apart: a text up to the next separator byte, then the rest.
inline std::string_view takeUntil(std::string_view& in, char sep) {
    const size_t at = in.find(sep);
    const std::string_view head = in.substr(0, at);
    in.remove_prefix(at == std::string_view::npos ? in.size() : at + 1);
    return head;
}

inline uint8_t takeByte(std::string_view& in) {
    if (in.empty())
        return 0;
    const auto b = static_cast<uint8_t>(in.front());
    in.remove_prefix(1);
    return b;
}

} // namespace cv::fuzz
