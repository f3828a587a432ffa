// SPDX-License-Identifier: GPL-3.0-or-later
// The installed systemd unit, started by a real systemd: it answers over
// loopback with its source's reading, runs as a user of its own with no
// privileges, can neither see /etc/passwd nor create a file anywhere, and is started
// again when it dies.
#include "LoopbackPeer.h"
#include "protocol/TemperProtocol.h"
#include "platform/sandbox/Confinement.h"
#include "support/InChild.h"
#include "support/ServerProcess.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <sstream>
#include <unistd.h>

namespace cv::test {
namespace {

constexpr const char* kFolder = "/srv/calorvane-test";

// A command's standard output (and error); the exit status in `status`.
std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// systemd as PID 1 of its own namespaces, with the server unit set up as
// the unit's comment tells a user to; gone with the object.
class Machine {
public:
    explicit Machine(const std::string& serverArgs)
        : boot_("/usr/bin/env", {"CMAKE=" CV_CMAKE_COMMAND, "unshare", "--mount", "--pid", "--fork", "--net",
                                 "--propagation", "private", "--kill-child", "/bin/sh", CV_BOOT_SCRIPT,
                                 work_.path(), CV_BUILD_DIR, kFolder, "6.5", serverArgs}) {}
    // The booted systemd's process id, once there is one.
    pid_t init() {
        // env became unshare, whose one child is the machine's PID 1.
        std::ifstream in("/proc/" + std::to_string(boot_.pid()) + "/task/" + std::to_string(boot_.pid()) +
                         "/children");
        pid_t pid = 0;
        in >> pid;
        return pid;
    }
    // A command run inside the machine (its mounts, processes and network).
    std::string inside(const std::string& command, int* status = nullptr) {
        return run("timeout 20 nsenter -t " + std::to_string(init()) + " -m -p -n -- " + command, status);
    }
    std::string bootLog() const { return boot_.out() + boot_.err(); }

private:
    TempDir work_;
    ServerProcess boot_;
};

bool haveTools(std::string& missing) {
    for (const char* tool :
         {"/usr/bin/unshare", "/usr/bin/nsenter", "/usr/bin/timeout", "/lib/systemd/systemd"})
        if (access(tool, X_OK) != 0) missing += std::string(" ") + tool;
    return missing.empty();
}

// One temperature request from inside the machine's network; the reading.
std::optional<double> askInside(pid_t init) {
    // The child's answer is "reading T", or why there is none.
    const std::string r = inChild([&](int, int) {
        const int ns = ::open(("/proc/" + std::to_string(init) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return std::string("cannot enter the machine's network");
        LoopbackPeer me("127.0.0.1", 0);
        for (int i = 0; i < 10; ++i) {
            me.sendTo("127.0.0.1", 25002, protocol::buildTemperRequest("CvA_16_0001"));
            if (auto reply = me.receive(500))
                if (auto d = protocol::decodeReadingReply(reply->bytes))
                    return "reading " + std::to_string(d->temper);
        }
        return std::string("no reply");
    });
    EXPECT_EQ(r.rfind("reading ", 0), 0u) << r;
    if (r.rfind("reading ", 0) != 0) return std::nullopt;
    return std::atof(r.c_str() + 8);
}

// The process id, as this process sees it, of the machine's process `inner`.
pid_t hostPid(pid_t init, pid_t inner) {
    char ns[64] = {}, initNs[64] = {};
    if (readlink(("/proc/" + std::to_string(init) + "/ns/pid").c_str(), initNs, sizeof initNs - 1) < 0)
        return -1;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::memset(ns, 0, sizeof ns);
        if (readlink((e.path() / "ns/pid").c_str(), ns, sizeof ns - 1) < 0 || std::strcmp(ns, initNs) != 0)
            continue;
        std::ifstream status(e.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("NSpid:", 0) == 0) {
                std::istringstream words(line.substr(6));
                pid_t outer = 0, last = 0;
                words >> outer;
                for (pid_t p; words >> p;)
                    last = p;
                if (last == inner) return outer;
            }
    }
    return -1;
}

// Through the process's own root and mounts, as its user and group: what it
// cannot read that it needs, and what it can read or create that it should
// not (empty when all is well).
std::string probeView(pid_t pid, uid_t uid, gid_t gid) {
    std::vector<std::string> places{"/",        "/tmp", "/var/tmp", "/run", "/run/lock", "/dev",
                                    "/dev/shm", "/etc", "/usr",     "/var", kFolder};
    std::ifstream mounts("/proc/" + std::to_string(pid) + "/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream words(line);
        std::string w;
        for (int i = 0; i < 5 && words >> w; ++i) {
        }
        places.push_back(w); // the fifth field: the mount point
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    const int root =
        ::open(("/proc/" + std::to_string(pid) + "/root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return "cannot open its root";
    const std::string r = inChild([&](int, int) {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            return std::string("cannot become it");
        auto at = [](const std::string& path) { return path == "/" ? std::string(".") : path.substr(1); };
        std::string fails;
        const int source = openat(root, at(std::string(kFolder) + "/reading").c_str(), O_RDONLY | O_CLOEXEC);
        if (source < 0) fails += "its source does not read through its root\n";
        if (source >= 0) close(source);
        // The time zone is there (the replies carry local time).
        char magic[4] = {};
        const int zone = openat(root, "etc/localtime", O_RDONLY | O_CLOEXEC);
        if (zone < 0 || read(zone, magic, 4) != 4 || std::memcmp(magic, "TZif", 4) != 0)
            fails += "no time zone at /etc/localtime\n";
        if (zone >= 0) close(zone);
        const int passwd = openat(root, "etc/passwd", O_RDONLY | O_CLOEXEC);
        if (passwd >= 0 || errno != ENOENT) fails += "/etc/passwd is in sight\n";
        if (passwd >= 0) close(passwd);
        for (const auto& place : places) {
            const std::string probe = place == "/" ? "calorvane-probe" : at(place) + "/calorvane-probe";
            const int fd = openat(root, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                close(fd);
                unlinkat(root, probe.c_str(), 0);
                fails += "it can create a file in " + place + "\n";
            }
        }
        return fails;
    });
    close(root);
    return r;
}

TEST(ServiceUnit, RunsUnderSystemdReadingOnlyItsSourceAndWritingNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "booting systemd in namespaces of its own needs root";
    std::string missing;
    if (!haveTools(missing)) {
        if (std::getenv("CI")) FAIL() << "missing" << missing << " (scripts/deps.sh installs them)";
        GTEST_SKIP() << "missing" << missing;
    }
    int st = -1;
    run("unshare --mount --pid --fork --net true", &st);
    if (st != 0) {
        // CI runs as root on a machine of its own: a refusal there is a fault
        // of the set-up, not a reason to leave the unit unchecked.
        if (std::getenv("CI")) FAIL() << "this machine allows no mount and pid namespaces here";
        GTEST_SKIP() << "this machine allows no mount and pid namespaces here";
    }
    const bool landlock = platform::confinementVersion() > 0;
    Machine machine(std::string("--bind 127.0.0.1 --file ") + kFolder + "/reading" +
                    (landlock ? " --require-confinement" : ""));
    const auto active = [&] {
        return trimmed(machine.inside("systemctl is-active calorvane-server")) == "active";
    };
    ASSERT_TRUE(waitFor([&] { return machine.init() > 0 && active(); }, 60000))
        << machine.bootLog() << machine.inside("systemctl status --no-pager -l calorvane-server");
    const std::string main = trimmed(machine.inside("systemctl show -p MainPID --value calorvane-server"));

    // It answers with the file's reading, and says what it is confined to.
    const auto reading = askInside(machine.init());
    ASSERT_TRUE(reading) << machine.inside("journalctl -u calorvane-server --no-pager");
    EXPECT_EQ(*reading, 6.5);
    const std::string log = machine.inside("journalctl -u calorvane-server -o cat --no-pager");
    EXPECT_NE(log.find(landlock ? std::string(", confined (Landlock ") : ", not confined ("),
              std::string::npos)
        << log;
    if (landlock) {
        EXPECT_NE(log.find(std::string(") to: read ") + kFolder + "\n"), std::string::npos) << log;
    }

    // A user of its own, without privileges, under a system-call filter.
    const std::string status = machine.inside("cat /proc/" + main + "/status");
    std::istringstream lines(status);
    std::string uid, gid;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Uid:", 0) == 0) std::istringstream(line.substr(4)) >> uid;
        if (line.rfind("Gid:", 0) == 0) std::istringstream(line.substr(4)) >> gid;
    }
    EXPECT_NE(uid, "0") << status;
    EXPECT_FALSE(uid.empty()) << status;
    for (const char* line : {"\nNoNewPrivs:\t1\n", "\nSeccomp:\t2\n", "\nCapEff:\t0000000000000000\n"})
        EXPECT_NE(status.find(line), std::string::npos) << line << status;

    // What it sees, as its own user: the source, but no /etc/passwd; and no
    // place at all where it can create a file.
    const pid_t host = hostPid(machine.init(), std::atoi(main.c_str()));
    ASSERT_GT(host, 0) << main;
    EXPECT_EQ(probeView(host, std::atoi(uid.c_str()), std::atoi(gid.c_str())), "");

    // Killed, it is started again.
    machine.inside("kill -KILL " + main);
    EXPECT_TRUE(waitFor(
        [&] {
            const std::string now =
                trimmed(machine.inside("systemctl show -p MainPID --value calorvane-server"));
            return now != main && now != "0" && active();
        },
        15000))
        << machine.inside("systemctl status --no-pager -l calorvane-server");
    EXPECT_EQ(askInside(machine.init()).value_or(0), 6.5);
}

} // namespace
} // namespace cv::test
