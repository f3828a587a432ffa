// SPDX-License-Identifier: GPL-3.0-or-later
// bench_autumn [SECONDS [PROGRAM]]: the CPU the thermometer takes while it idles (the
// reading shown, the next poll 20 s away) in the hour that repeats when summer
// time ends. The program and the reference server run under a zone rule (a
// POSIX TZ string, so no zone files are needed) whose summer time ended five
// minutes ago, so the reading is stamped on the second pass of the repeated
// hour and its stale deadline lies in that hour too. The same is measured
// under the American eastern rule, whose change this December is long past. Prints
// the clock ticks of user and system time over the period for each (a core
// kept busy for 10 s is about 1000 ticks) and fails when the repeated hour
// costs more than a tenth of a core. PROGRAM (default: this build's) is the
// thermometer measured, to compare another build.
//
// Talks only to 127.0.0.94 (the server's address); run it in a private network
// namespace: unshare -n sh -c 'ip link set lo up; build/bench/bench_autumn'.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* kAddress = "127.0.0.94";
std::string program = CV_PROGRAM_PATH;

using Env = std::map<std::string, std::string>;

pid_t start(const std::vector<std::string>& argv, const Env& env, const std::string& out) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        if (FILE* f = std::freopen(out.c_str(), "w", stdout)) (void)f;
        if (FILE* f = std::freopen((out + ".err").c_str(), "w", stderr)) (void)f;
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// User and system clock ticks of a process so far.
long cpuTicks(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// A zone five hours west of UTC (as the American east is) whose summer time
// (four hours west) ran from the first of January until `ago` seconds before
// now. West of UTC, the C library's mktime reads a time of the repeated hour
// as summer time: the earlier of its two moments.
std::string endedAgo(int ago) {
    const std::time_t end = std::time(nullptr) - ago - 4 * 3600; // as summer time reads it
    std::tm t{};
    gmtime_r(&end, &t);
    char rule[96];
    std::snprintf(rule, sizeof rule, "XST5XDT,0/0,%d/%02d:%02d:%02d", t.tm_yday, t.tm_hour, t.tm_min, t.tm_sec);
    return rule;
}

struct Result {
    long ticks = -1;
    bool shown = false;
};

// `age`: the server dates its readings this many seconds back.
Result measure(const std::string& tz, int age, int seconds, const std::string& dir) {
    Result r;
    mkdir(dir.c_str(), 0700);
    const std::string config = dir + "/config", runtime = dir + "/runtime";
    mkdir(config.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    Env env = {{"TZ", tz}, {"XDG_CONFIG_HOME", config}, {"XDG_RUNTIME_DIR", runtime}, {"LC_ALL", "C.UTF-8"}};
    // A returning user: no first-run dialog.
    const pid_t setopt = start({CV_SETOPT_PATH, "Prov", "0"}, env, dir + "/setopt.out");
    int status = 0;
    waitpid(setopt, &status, 0);
    const pid_t server = start({CV_SERVER_PATH, "--bind", kAddress, "--temp", "5", "--age", std::to_string(age)}, env,
                               dir + "/server.out");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Env programEnv = env;
    programEnv["QT_QPA_PLATFORM"] = "offscreen";
    programEnv["CALORVANE_ENDPOINTS"] = kAddress;
    programEnv["CALORVANE_PRINT_TOOLTIP"] = "1";
    const pid_t thermometer = start({program}, programEnv, dir + "/program.out");
    // The served reading shown (the tooltip printed), and a second to settle.
    for (int i = 0; i < 100 && !r.shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        r.shown = slurp(dir + "/program.out").find("+5.0") != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = cpuTicks(thermometer);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long after = cpuTicks(thermometer);
    if (before >= 0 && after >= 0) r.ticks = after - before;
    stop(thermometer);
    stop(server);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (argc > 2) program = argv[2];
    char dirTemplate[] = "/tmp/bench_autumn.XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string recent = endedAgo(5 * 60);
    // Check that the rule does what it says here: the clock read now lies in
    // winter time, and read ten minutes ago in summer time.
    setenv("TZ", recent.c_str(), 1);
    tzset();
    const std::time_t now = std::time(nullptr), before = now - 600;
    std::tm a{}, b{};
    localtime_r(&now, &a);
    localtime_r(&before, &b);
    if (a.tm_isdst != 0 || b.tm_isdst != 1) {
        std::fprintf(stderr, "bench_autumn: the rule %s does not put a change five minutes back\n", recent.c_str());
        return 1;
    }
    std::printf("clock ticks a second: %ld; measured over %d s\n", sysconf(_SC_CLK_TCK), seconds);
    const struct {
        const char* what;
        std::string tz;
        int age;
    } runs[] = {
        {"summer time ended 5 minutes ago, a reading of now (the second pass)", recent, 0},
        {"summer time ended 5 minutes ago, a reading 22 minutes old (the first pass)", recent, 22 * 60},
        {"summer time ended months ago, a reading of now", "EST5EDT,M3.2.0,M11.1.0", 0},
    };
    bool ok = true;
    const long limit = sysconf(_SC_CLK_TCK) * seconds / 10;
    int n = 0;
    for (const auto& run : runs) {
        const Result r = measure(run.tz, run.age, seconds, std::string(dir) + "/run" + std::to_string(++n));
        std::printf("%s (TZ=%s): %ld ticks%s\n", run.what, run.tz.c_str(), r.ticks,
                    r.shown ? "" : " (the reading was never shown)");
        ok = ok && r.shown && r.ticks >= 0 && r.ticks <= limit;
    }
    std::printf("%s: at most %ld ticks (a tenth of a core)\n", ok ? "ok" : "FAILED", limit);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok ? 0 : 1;
}
