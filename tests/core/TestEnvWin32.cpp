// SPDX-License-Identifier: GPL-3.0-or-later
// The test support of TestEnv.h on Windows: fresh folders under the user's
// temporary folder, and the per-user stores pointed at one of them through
// XDG_CONFIG_HOME, which configDir() honours there too.
#include "support/TestEnv.h"

#include "platform/sockets/LoopbackGuard.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cv::test {

namespace fs = std::filesystem;

namespace {
void setVariable(const char* name, const std::string& value) {
    _putenv_s(name, value.c_str());
}
} // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p = fs::temp_directory_path() /
                           ("calorvane-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(counter++) + "-" + std::to_string(GetTickCount()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ScopedConfigHome::ScopedConfigHome() {
    if (const char* p = std::getenv("XDG_CONFIG_HOME")) {
        previous_ = p;
        hadPrevious_ = true;
    }
    setVariable("XDG_CONFIG_HOME", dir_.path());
}

ScopedConfigHome::~ScopedConfigHome() {
    setVariable("XDG_CONFIG_HOME", hadPrevious_ ? previous_ : "");
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::u8path(path).parent_path());
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void setUpTestProcess() {
    platform::setLoopbackGuard(true);
    static TempDir config;
    setVariable("XDG_CONFIG_HOME", config.path());
}

} // namespace cv::test
