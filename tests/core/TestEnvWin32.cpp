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
#include <vector>

namespace cv::test {

namespace fs = std::filesystem;

namespace {
void setVariable(const char* name, const std::string& value) {
    _putenv_s(name, value.c_str());
}

// HKEY_CURRENT_USER as this process sees it: a stack of fresh keys, each
// standing in for the user's registry while a ScopedConfigHome lives (the
// test main's own is at the bottom).
struct UserKey {
    HKEY key;
    std::wstring name; // below the previous one
};
std::vector<UserKey>& userKeys() {
    static std::vector<UserKey> keys;
    return keys;
}

void pushUserKey() {
    static std::atomic<unsigned> counter{0};
    const std::wstring name = L"Software\\Calorvane tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, key) != ERROR_SUCCESS)
        throw std::runtime_error("the current user's registry could not be redirected");
    userKeys().push_back({key, name});
}

void popUserKey() {
    if (userKeys().empty()) return;
    const UserKey top = userKeys().back();
    userKeys().pop_back();
    RegOverridePredefKey(HKEY_CURRENT_USER, userKeys().empty() ? nullptr : userKeys().back().key);
    RegCloseKey(top.key);
    RegDeleteTreeW(HKEY_CURRENT_USER, top.name.c_str());
}
} // namespace

void redirectUserRegistry() {
    pushUserKey();
}

void restoreUserRegistry() {
    while (!userKeys().empty()) popUserKey();
}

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
    pushUserKey();
}

ScopedConfigHome::~ScopedConfigHome() {
    popUserKey();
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
