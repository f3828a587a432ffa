// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnv.h"

#include "platform/sockets/LoopbackGuard.h"
#include "platform/stores/Files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::test {

namespace fs = std::filesystem;

// Gives tests surroundings of their own: temporary folders, environment variables and files of
// awkward kinds. The scoped objects save a variable in the constructor and put it back in the
// destructor, so nested ones must end in reverse order. setUpTestProcess sets the defaults for the
// whole process, and the file helpers build, describe and wait on what stands at a path.
// Environment changes reach the whole process, not one thread.
TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "calorvane-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code, remove_all reports a failed removal without throwing; an exception
    // leaving a destructor would end the process.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ScopedConfigHome::ScopedConfigHome() {
    // hadPrevious_ tells an unset variable from one set to an empty string, so that the destructor
    // restores exactly what was there.
    if (const char* p = std::getenv("XDG_CONFIG_HOME")) {
        previous_ = p;
        hadPrevious_ = true;
    }
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome() {
    if (hadPrevious_)
        setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

ScopedZone::ScopedZone(const std::string& tz) {
    if (const char* v = std::getenv("TZ")) {
        previous_ = v;
        hadPrevious_ = true;
    }
    ::setenv("TZ", tz.c_str(), 1);
    ::tzset();
}

ScopedZone::~ScopedZone() {
    if (hadPrevious_)
        ::setenv("TZ", previous_.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that is missing or cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void setUpTestProcess() {
    platform::setLoopbackGuard(true);
    // One folder for the whole process; it lives until the process ends.
    static TempDir config;
    static TempDir runtime;
    static TempDir state;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    chmod(runtime.path().c_str(), 0700);
}

const char* oddFileName(OddFile kind) {
    switch (kind) {
    case OddFile::Fifo: return "a FIFO";
    case OddFile::Folder: return "a folder";
    case OddFile::DeviceLink: return "a link to /dev/zero";
    case OddFile::LinkLoop: return "a link to itself";
    case OddFile::Oversized: return "a file above the cap";
    case OddFile::NoPermission: return "a file of mode 000";
    }
    return "?";
}

std::vector<OddFile> oddFileKinds() {
    std::vector<OddFile> kinds{OddFile::Fifo, OddFile::Folder, OddFile::DeviceLink, OddFile::LinkLoop,
                               OddFile::Oversized};
    if (geteuid() != 0)
        kinds.push_back(OddFile::NoPermission);
    return kinds;
}

// Nothing may stand at the path yet for the FIFO, folder and link kinds: their calls fail on an
// existing entry, and that throws. Missing parent folders are made first.
void makeOddFile(const std::string& path, OddFile kind) {
    fs::create_directories(fs::path(path).parent_path());
    bool ok = true;
    switch (kind) {
    case OddFile::Fifo: ok = mkfifo(path.c_str(), 0600) == 0; break;
    case OddFile::Folder:
        ok = mkdir(path.c_str(), 0700) == 0;
        writeFile(path + "/inside", "x");
        break;
    case OddFile::DeviceLink: ok = symlink("/dev/zero", path.c_str()) == 0; break;
    case OddFile::LinkLoop: ok = symlink(path.c_str(), path.c_str()) == 0; break;
    case OddFile::Oversized:
        writeFile(path, "");
        // Growing the file by truncate writes no data, so it stays sparse however large the cap
        // is.
        ok = truncate(path.c_str(), platform::kMaxStoreFileBytes + 1) == 0;
        break;
    case OddFile::NoPermission:
        writeFile(path, "# a store the user cannot read\n");
        // The mode changes last, since an ordinary user could not open the file for writing
        // afterwards.
        ok = chmod(path.c_str(), 0) == 0;
        break;
    }
    if (!ok)
        throw std::runtime_error("cannot make " + std::string(oddFileName(kind)) + " at " + path);
}

std::string describePath(const std::string& path) {
    struct stat st {};
    // lstat looks at a link itself, so a loop or a link to a device can be described too. Of the
    // other kinds only small regular files are opened for content, as a FIFO would block. A file
    // of mode 0600 holding hello gives "mode 33152 size 5 content hello", the decimal mode
    // including the type bits.
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    std::string d = "mode " + std::to_string(st.st_mode) + " size " + std::to_string(st.st_size);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = readlink(path.c_str(), target, sizeof target);
        d += " link " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else if (S_ISREG(st.st_mode) && st.st_size < 65536 && (st.st_mode & 0444)) {
        d += " content " + readFile(path);
    } else if (S_ISDIR(st.st_mode)) {
        for (const auto& e : fs::directory_iterator(path))
            d += " entry " + e.path().filename().string();
    }
    return d;
}

void waitUntilFileSettles(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return;
    const auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
    // The change time counts too, as it moves when only the mode changes.
    const int64_t latest = std::max(ns(st.st_mtim), ns(st.st_ctim));
    for (;;) {
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // The coarse clock advances in ticks, and while it still equals the latest time another
        // write could leave the same stamp. The wait therefore ends only when the clock is
        // strictly later.
        if (ns(now) > latest)
            return;
        timespec nap{0, 1000000};
        nanosleep(&nap, nullptr);
    }
}

} // namespace cv::test
