// SPDX-License-Identifier: GPL-3.0-or-later
// The program's folders on Windows: the folder of the running executable and
// the per-user folder of the roaming application data (a known folder).
#include "platform/stores/Paths.h"

#include "platform/eventloop/MessageWindowWin32.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>

namespace cv::platform {

namespace {

std::string gOverride;

std::string withoutTrailingSeparator(std::string dir) {
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

bool isAbsolute(const char* p) {
    return p && ((p[0] && p[1] == ':' && (p[2] == '\\' || p[2] == '/')) || (p[0] == '\\' && p[1] == '\\'));
}

} // namespace

std::string programDir() {
    if (!gOverride.empty()) return withoutTrailingSeparator(gOverride);
    if (const char* env = std::getenv("CALORVANE_PROGRAM_DIR"); env && *env) return withoutTrailingSeparator(env);
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return ".";
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    const std::string exe = win32::narrow(buf);
    const size_t slash = exe.find_last_of("\\/");
    return slash == std::string::npos ? "." : withoutTrailingSeparator(exe.substr(0, slash + 1));
}

void setProgramDirOverride(std::string_view dir) {
    gOverride = std::string(dir);
}

std::string configDir() {
    // An absolute XDG_CONFIG_HOME moves the folder, as on the other systems
    // (the tests point it at a folder of their own).
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); isAbsolute(xdg))
        return withoutTrailingSeparator(xdg) + "\\Calorvane";
    PWSTR path = nullptr;
    std::string base = ".";
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &path) == S_OK)
        base = win32::narrow(path);
    CoTaskMemFree(path);
    return withoutTrailingSeparator(base) + "\\Calorvane";
}

std::string foreignFolderProblem(const std::string&) {
    // The roaming application data of a user is readable by that user (and
    // the administrators) alone, by its own access list.
    return "";
}

} // namespace cv::platform
