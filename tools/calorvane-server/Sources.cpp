// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sources.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cv::server {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A whole word that is a number with "." or "," as its decimal separator.
std::optional<double> wordNumber(std::string word) {
    for (char& c : word)
        if (c == ',') c = '.';
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    // strtod also takes "inf", "nan" and hexadecimal forms; a reading is plain decimal.
    if (word.find_first_not_of("+-0123456789.eE") != std::string::npos) return std::nullopt;
    return v;
}

// Millidegrees as the kernel writes them: an optional sign and digits, then
// nothing but a line end.
std::optional<double> millidegrees(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long v = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits >= 9) return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (digits == 0 || i != text.size()) return std::nullopt;
    return (negative ? -v : v) / 1000.0;
}

// The path with its links resolved, or the path itself when it is not there.
std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool beneath(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (folder.back() == '/' || path[folder.size()] == '/'));
}

Reading plausible(double c, const std::string& where) {
    if (std::fabs(c) > kMaxAbsCelsius) return Reading::bad("implausible value " + std::to_string(c) + " in " + where);
    return Reading::good(c);
}

class FixedSource : public Source {
public:
    explicit FixedSource(double c) : c_(c) {}
    std::string describe() const override {
        std::ostringstream o;
        o << "fixed value " << c_;
        return o.str();
    }
    std::optional<Reading> start(std::time_t, int64_t) override { return Reading::good(c_); }

private:
    double c_;
};

class FileSource : public Source {
public:
    explicit FileSource(std::string path) : path_(std::move(path)) {}
    std::string describe() const override { return "file " + path_; }
    // The folder, not the file: a file replaced by renaming a new one over it
    // is another file, which a rule for the old one would not cover. When the
    // file is a link, the folder of what it points to as well.
    std::vector<platform::FileRule> fileRules() const override {
        std::vector<platform::FileRule> rules{{resolved(folderOf(path_)), platform::ReadFiles}};
        const std::string target = folderOf(resolved(path_));
        if (!beneath(target, rules.front().path)) rules.push_back({target, platform::ReadFiles});
        return rules;
    }
    std::optional<Reading> start(std::time_t, int64_t) override {
        std::string why;
        auto text = readSmallFile(path_, why);
        if (!text) return Reading::bad(why);
        auto t = firstNumber(*text);
        if (!t) return Reading::bad("no temperature in " + path_);
        return Reading::good(*t);
    }

private:
    std::string path_;
};

class HwmonSource : public Source {
public:
    explicit HwmonSource(std::string path) : path_(std::move(path)) {}
    std::string describe() const override { return "hardware monitor " + path_; }
    // The input itself: the kernel's attribute files are never replaced
    // while their device lives.
    std::vector<platform::FileRule> fileRules() const override { return {{resolved(path_), platform::ReadFiles}}; }
    std::optional<Reading> start(std::time_t, int64_t) override {
        std::string why;
        auto text = readSmallFile(path_, why, 64);
        if (!text) return Reading::bad(why);
        auto t = millidegrees(*text);
        if (!t) return Reading::bad("no millidegrees in " + path_);
        return plausible(*t, path_);
    }

private:
    std::string path_;
};

class W1Source : public Source {
public:
    W1Source(std::string root, std::string device) : root_(std::move(root)), device_(std::move(device)) {}
    std::string describe() const override {
        return device_.empty() ? "first w1 sensor under " + root_ : "w1 sensor " + root_ + "/" + device_;
    }
    std::optional<Reading> start(std::time_t, int64_t) override {
        std::string device = device_;
        if (device.empty()) {
            device = firstThermometer();
            if (device.empty()) return Reading::bad("no DS18B20 sensor (28-*) under " + root_);
        }
        const std::string dir = root_ + "/" + device;
        std::string why;
        if (auto text = readSmallFile(dir + "/temperature", why, 64)) {
            auto t = millidegrees(*text);
            if (!t) return Reading::bad("no millidegrees in " + dir + "/temperature");
            return checked(*t, dir + "/temperature");
        }
        auto slave = readSmallFile(dir + "/w1_slave", why, 256);
        if (!slave) return Reading::bad(why);
        // "72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=23125\n"
        const size_t nl = slave->find('\n');
        std::string first = slave->substr(0, nl);
        while (!first.empty() && isSpace(first.back()))
            first.pop_back();
        if (first.size() < 3 || first.compare(first.size() - 3, 3, "YES") != 0)
            return Reading::bad("CRC check failed in " + dir + "/w1_slave");
        const size_t t = nl == std::string::npos ? std::string::npos : slave->find("t=", nl);
        if (t == std::string::npos) return Reading::bad("no t= in " + dir + "/w1_slave");
        auto c = millidegrees(std::string_view(*slave).substr(t + 2));
        if (!c) return Reading::bad("no millidegrees after t= in " + dir + "/w1_slave");
        return checked(*c, dir + "/w1_slave");
    }

    // The devices folder (its listing, for the first sensor) and, resolved,
    // each sensor in it and each bus master: a sensor that drops off the bus
    // and comes back reappears beneath its master as a new folder.
    std::vector<platform::FileRule> fileRules() const override {
        const std::string root = resolved(root_);
        std::vector<platform::FileRule> rules{{root, platform::ReadFiles}};
        auto add = [&](const std::string& name) {
            const std::string target = resolved(root + "/" + name);
            for (const auto& r : rules)
                if (beneath(target, r.path)) return;
            rules.push_back({target, platform::ReadFiles});
        };
        std::vector<std::string> masters, sensors;
        if (DIR* d = opendir(root.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.rfind("w1_bus_master", 0) == 0)
                    masters.push_back(name);
                else if (name == device_ || (device_.empty() && name.rfind("28-", 0) == 0))
                    sensors.push_back(name);
            }
            closedir(d);
        }
        // Masters first, so that a sensor beneath one needs no rule of its own.
        std::sort(masters.begin(), masters.end());
        std::sort(sensors.begin(), sensors.end());
        for (const auto* names : {&masters, &sensors})
            for (const auto& name : *names)
                add(name);
        return rules;
    }

private:
    std::string firstThermometer() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(root_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strncmp(e->d_name, "28-", 3) == 0) names.emplace_back(e->d_name);
            closedir(d);
        }
        if (names.empty()) return {};
        return *std::min_element(names.begin(), names.end());
    }
    static Reading checked(double c, const std::string& where) {
        if (c == 85.0) return Reading::bad("power-on value 85 C in " + where + " (the sensor lost power)");
        return plausible(c, where);
    }

    std::string root_;
    std::string device_;
};

// Whether this process adopts its descendants' orphans (adoptOrphans).
bool adoptsOrphans() {
#ifdef __linux__
    int on = 0;
    return prctl(PR_GET_CHILD_SUBREAPER, &on) == 0 && on != 0;
#else
    return false;
#endif
}

// This process's children: from each of its threads' children lists, or,
// where the kernel keeps none, from every process's parent in /proc.
std::vector<pid_t> childrenOfThisProcess() {
    std::vector<pid_t> kids;
    bool listed = false;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* t = readdir(tasks)) {
            if (t->d_name[0] == '.') continue;
            std::string why;
            auto text = readSmallFile(std::string("/proc/self/task/") + t->d_name + "/children", why, 65536);
            if (!text) continue;
            listed = true;
            std::istringstream in(*text);
            for (long pid; in >> pid;)
                kids.push_back(static_cast<pid_t>(pid));
        }
        closedir(tasks);
    }
    if (listed) return kids;
    const pid_t self = getpid();
    if (DIR* proc = opendir("/proc")) {
        while (dirent* e = readdir(proc)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            std::string why;
            auto stat = readSmallFile(std::string("/proc/") + e->d_name + "/stat", why, 1024);
            // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
            const size_t close = stat ? stat->rfind(')') : std::string::npos;
            if (close == std::string::npos) continue;
            std::istringstream in(stat->substr(close + 1));
            std::string state;
            long ppid = 0;
            if (in >> state >> ppid && ppid == self) kids.push_back(static_cast<pid_t>(std::atol(e->d_name)));
        }
        closedir(proc);
    }
    return kids;
}

// Kills every child of this process, again and again (a killed parent hands
// its own children to this process, which adopts orphans) until none is
// left, and reaps them all. Bounded: a process that will not die (stuck in
// the kernel) is left for the next time.
void endChildren() {
    // About two seconds at most, in steps of a millisecond.
    for (int steps = 0; steps < 2000;) {
        const std::vector<pid_t> kids = childrenOfThisProcess();
        if (kids.empty()) return;
        for (pid_t k : kids)
            kill(k, SIGKILL);
        // Killed processes become reapable within moments.
        for (++steps; steps < 2000; ++steps) {
            size_t reaped = 0;
            for (pid_t k : kids)
                reaped += waitpid(k, nullptr, WNOHANG) != 0;
            if (reaped == kids.size()) break;
            usleep(1000);
        }
    }
}

int openPidFd(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

class CommandSource : public Source {
public:
    CommandSource(std::vector<std::string> argv, int64_t limitMs) : argv_(std::move(argv)), limitMs_(limitMs) {}
    ~CommandSource() override { abandon(); }

    std::string describe() const override {
        std::string s = "command";
        for (const auto& a : argv_)
            s += " " + a;
        return s;
    }

    // A program and whatever it reads or runs may be anywhere; it still writes
    // nothing but its standard error, /dev/null.
    std::vector<platform::FileRule> fileRules() const override {
        return {{"/", platform::ReadFiles | platform::ExecuteFiles}, {"/dev/null", platform::WriteFiles}};
    }

    std::optional<Reading> start(std::time_t, int64_t nowMs) override {
        abandon();
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return Reading::bad(std::string("pipe: ") + std::strerror(errno));
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // A group of its own, so that the limit ends whatever it started too.
        posix_spawnattr_setpgroup(&attr, 0);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        sigset_t dfl;
        sigemptyset(&dfl);
        sigaddset(&dfl, SIGPIPE);
        sigaddset(&dfl, SIGINT);
        sigaddset(&dfl, SIGTERM);
        posix_spawnattr_setsigdefault(&attr, &dfl);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<char*> args;
        for (auto& a : argv_)
            args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = -1;
        const int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return Reading::bad("cannot start " + argv_[0] + ": " + std::strerror(rc));
        }
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        pid_ = pid;
        fd_ = fds[0];
        // Readable when the program exits, whoever still holds its output.
        exitFd_ = openPidFd(pid);
        output_.clear();
        deadlineMs_ = nowMs + limitMs_;
        lastMs_ = nowMs;
        return std::nullopt;
    }

    std::array<int, 2> pendingFds() const override { return {fd_, exitFd_}; }
    int64_t pendingDeadlineMs() const override {
        // Without an exit descriptor the exit is looked for every few milliseconds.
        return pid_ > 0 && exitFd_ < 0 ? std::min(deadlineMs_, lastMs_ + 5) : deadlineMs_;
    }

    std::optional<Reading> resume(int64_t nowMs) override {
        if (pid_ <= 0) return std::nullopt;
        lastMs_ = nowMs;
        drain();
        // Looked at, not reaped: until abandon() reaps it, its process
        // group's number cannot pass to another.
        siginfo_t exit{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &exit, WEXITED | WNOHANG | WNOWAIT) == 0 && exit.si_pid == pid_) {
            // Everything it wrote before it exited is in the pipe now.
            drain();
            const Reading r = finished(exit);
            abandon();
            return r;
        }
        if (nowMs >= deadlineMs_) {
            abandon();
            return Reading::bad(argv_[0] + " gave no answer within " + std::to_string(limitMs_) +
                                " ms and was killed");
        }
        return std::nullopt;
    }

private:
    // Reads what the command has written so far; keeps the first 4 KiB.
    void drain() {
        while (fd_ >= 0) {
            char buf[1024];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0) {
                if (output_.size() < 4096) output_.append(buf, std::min<size_t>(n, 4096 - output_.size()));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            close(fd_);
            fd_ = -1;
        }
    }

    Reading finished(const siginfo_t& exit) {
        if (exit.si_code != CLD_EXITED)
            return Reading::bad(argv_[0] + " ended by signal " + std::to_string(exit.si_status));
        if (exit.si_status != 0)
            return Reading::bad(argv_[0] + " exited with status " + std::to_string(exit.si_status));
        auto t = firstNumber(output_);
        if (!t) return Reading::bad(argv_[0] + " printed no temperature");
        return Reading::good(*t);
    }

    // Ends the program (if it still runs) and everything it started.
    void abandon() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        if (exitFd_ >= 0) {
            close(exitFd_);
            exitFd_ = -1;
        }
        if (pid_ <= 0) return;
        // The group first, while its leader (alive or exited) still holds its number.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        // What left the group: its own session, a double fork, a daemon.
        if (adoptsOrphans()) endChildren();
    }

    std::vector<std::string> argv_;
    int64_t limitMs_;
    pid_t pid_ = -1;
    int fd_ = -1;
    int exitFd_ = -1;
    std::string output_;
    int64_t deadlineMs_ = 0;
    int64_t lastMs_ = 0;
};

class CurveSource : public Source {
public:
    std::string describe() const override { return "day curve"; }
    std::optional<Reading> start(std::time_t wall, int64_t) override {
        std::tm tm{};
        localtime_r(&wall, &tm);
        const double hour = tm.tm_hour + tm.tm_min / 60.0 + tm.tm_sec / 3600.0;
        constexpr double kPi = 3.14159265358979323846;
        return Reading::good(4.0 + 6.0 * std::sin(2 * kPi * (hour - 10.0) / 24.0));
    }
};

} // namespace

std::optional<double> firstNumber(const std::string& text) {
    std::istringstream in(text);
    for (std::string word; in >> word;)
        if (auto v = wordNumber(word)) {
            if (std::fabs(*v) > kMaxAbsCelsius) return std::nullopt;
            return v;
        }
    return std::nullopt;
}

std::optional<std::string> readSmallFile(const std::string& path, std::string& why, size_t maxBytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buf[512];
    while (text.size() < maxBytes) {
        const ssize_t n = read(fd, buf, std::min(sizeof buf, maxBytes - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot read " + path + ": " + std::strerror(errno);
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

std::unique_ptr<Source> fixedSource(double celsius) {
    return std::make_unique<FixedSource>(celsius);
}
std::unique_ptr<Source> fileSource(std::string path) {
    return std::make_unique<FileSource>(std::move(path));
}
std::unique_ptr<Source> w1Source(std::string root, std::string device) {
    return std::make_unique<W1Source>(std::move(root), std::move(device));
}
std::unique_ptr<Source> hwmonSource(std::string path) {
    return std::make_unique<HwmonSource>(std::move(path));
}
std::unique_ptr<Source> commandSource(std::vector<std::string> argv, int64_t limitMs) {
    return std::make_unique<CommandSource>(std::move(argv), limitMs);
}
bool adoptOrphans() {
#ifdef __linux__
    return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
#else
    return false;
#endif
}

std::unique_ptr<Source> curveSource() {
    return std::make_unique<CurveSource>();
}

} // namespace cv::server
