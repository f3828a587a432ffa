// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/Paths.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace cv::platform {

namespace {

std::string gOverride;

// The length check keeps the root: "/opt/app//" becomes "/opt/app", while "///" stops at "/". An
// empty text stays empty.
std::string withoutTrailingSeparator(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// Joins a folder and a relative name with exactly one separator, also when the
// folder is the root.
std::string join(const std::string& folder, const char* name) {
    // Without the root case a folder "/" would give "//name".
    const std::string base = withoutTrailingSeparator(folder);
    return base == "/" ? "/" + std::string(name) : base + "/" + name;
}

} // namespace

std::string programDir() {
    if (!gOverride.empty()) return withoutTrailingSeparator(gOverride);
    if (const char* env = std::getenv("CALORVANE_PROGRAM_DIR"); env && *env)
        return withoutTrailingSeparator(env);
    char buf[PATH_MAX];
    // readlink adds no terminating zero and cuts a longer path to the buffer, so the text is built
    // from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    // A program directly under the root has its slash at 0, where the substring would be empty.
    return slash == 0 ? "/" : exe.substr(0, slash);
}

void setProgramDirOverride(std::string_view dir) {
    gOverride = std::string(dir);
}

std::string configDir() {
    // A relative or empty XDG_CONFIG_HOME is ignored, and HOME decides.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return join(xdg, "Calorvane");
    std::string home;
    // An empty HOME counts as unset and leads to the password database; if that has no folder
    // either, the current folder is used.
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    if (home.empty()) home = ".";
    return join(home, ".config/Calorvane");
}

std::string foreignFolderProblem(const std::string& folder) {
    struct stat st {};
    // A folder that cannot be examined gives no problem here; the later read or write reports its
    // own outcome.
    if (::stat(folder.c_str(), &st) != 0) return "";
    if (S_ISDIR(st.st_mode) && st.st_uid != ::geteuid())
        return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return "";
}

} // namespace cv::platform
