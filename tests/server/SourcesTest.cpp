// SPDX-License-Identifier: GPL-3.0-or-later
// Each source against a fake sysfs tree or a small script of the test's own,
// and the cache that keeps the last good reading.
#include "SourceCache.h"
#include "Sources.h"
#include "support/InChild.h"
#include "support/NoLandlock.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace cv::server {
namespace {

namespace fs = std::filesystem;

// The two lines the kernel's w1_slave file gives: the first ends in the verdict on the checksum,
// the second in the temperature in thousandths of a degree, so t=23125 is 23.125.
const char* kGoodSlave = "72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=23125\n";

// A fake /sys/bus/w1/devices with the named sensors.
struct FakeW1 {
    test::TempDir dir;
    // Makes the folder of one sensor and returns its path. Without a `temperature` no such file is
    // written, as on kernels that offer w1_slave alone.
    std::string device(const std::string& name, const std::string& slave, const char* temperature = nullptr) {
        const std::string d = dir.file(name);
        fs::create_directories(d);
        test::writeFile(d + "/w1_slave", slave);
        if (temperature) test::writeFile(d + "/temperature", temperature);
        return d;
    }
};

// For sources that answer from start() itself and have nothing to wait for. If one does not, the
// expectation fails and a bad reading is returned, so that the caller can go on without touching
// an empty optional.
Reading readNow(Source& s) {
    auto r = s.start(std::time(nullptr), 0);
    EXPECT_TRUE(r) << "a file source answers at once";
    return r.value_or(Reading::bad("pending"));
}

TEST(W1Source, ReadsTheSensorAndRefusesWhatIsNotAMeasurement) {
    struct Case {
        const char* name;
        const char* slave;
        const char* temperature; // the newer kernels' file, or none
        std::optional<double> celsius;
        const char* error;
    };
    // The second case gives both files different values, and -7.5 shows which one wins. In the
    // last case a good w1_slave lies beside the garbage, so an unusable temperature file is an
    // error and no reason to fall back. The power-on value is refused although its line says YES.
    const Case cases[] = {
        {"w1_slave with a good CRC", kGoodSlave, nullptr, 23.125, ""},
        {"the temperature file first", kGoodSlave, "-7500\n", -7.5, ""},
        {"a CRC failure", "72 01 4b 46 7f ff 0e 10 57 : crc=12 NO\n72 01 4b 46 7f ff 0e 10 57 t=23125\n", nullptr,
         std::nullopt, "CRC check failed"},
        {"no t= field", "72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n", nullptr, std::nullopt, "no t="},
        {"the power-on value", "50 05 4b 46 7f ff 0c 10 1c : crc=1c YES\n50 05 4b 46 7f ff 0c 10 1c t=85000\n",
         nullptr, std::nullopt, "power-on value"},
        {"garbage in the temperature file", kGoodSlave, "hot\n", std::nullopt, "no millidegrees"},
    };
    for (const auto& c : cases) {
        // A new tree for each case, since a temperature file left from the one before would be
        // preferred to the new w1_slave.
        FakeW1 w1;
        w1.device("28-0316a2799cff", c.slave, c.temperature);
        auto s = w1Source(w1.dir.path(), "28-0316a2799cff");
        const Reading r = readNow(*s);
        // Two empty optionals compare equal, so this line also checks that a refused reading
        // carries no value.
        EXPECT_EQ(r.celsius, c.celsius) << c.name;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
    }
}

TEST(W1Source, WithoutADeviceNameTakesTheFirstThermometerAndNoticesWhenItVanishes) {
    FakeW1 w1;
    w1.device("00-400000000000", kGoodSlave); // a bus master's entry, not a thermometer
    // Made before the sensor ending in aa, which is still expected first: the choice goes by name
    // and not by the order of creation.
    w1.device("28-0000000000bb", "x : crc=00 YES\nx t=-2000\n");
    w1.device("28-0000000000aa", kGoodSlave);
    auto s = w1Source(w1.dir.path(), "");
    EXPECT_EQ(readNow(*s).celsius, 23.125);
    // The source object stays the same while its sensor goes, so the -2.0 below can come only from
    // looking through the folder again at each reading.
    fs::remove_all(w1.dir.file("28-0000000000aa"));
    EXPECT_EQ(readNow(*s).celsius, -2.0) << "the next sensor";
    fs::remove_all(w1.dir.file("28-0000000000bb"));
    EXPECT_NE(readNow(*s).error.find("no DS18B20 sensor"), std::string::npos);

    // A source with a given name reports that very sensor as missing instead of saying that the
    // bus has none.
    auto named = w1Source(w1.dir.path(), "28-0000000000aa");
    EXPECT_NE(readNow(*named).error.find("cannot open"), std::string::npos);
}

TEST(HwmonAndFileSources, ReadMillidegreesAndTheFirstNumber) {
    test::TempDir dir;
    const std::string input = dir.file("temp1_input");
    // The source is made before its file exists. It opens the path at each reading, so the same
    // object fails first and reads later.
    auto hwmon = hwmonSource(input);
    EXPECT_NE(readNow(*hwmon).error.find("cannot open"), std::string::npos);
    test::writeFile(input, "45250\n");
    EXPECT_EQ(readNow(*hwmon).celsius, 45.25);
    // A decimal point has no place in a file of whole millidegrees. Taken as a number there, 45.25
    // would become about 0.045 degrees.
    test::writeFile(input, "45.25\n");
    EXPECT_NE(readNow(*hwmon).error.find("no millidegrees"), std::string::npos);

    const std::string file = dir.file("t.txt");
    auto plain = fileSource(file);
    // One line for three habits of such files: a word before the number, a minus sign and a
    // decimal comma.
    test::writeFile(file, "outdoor: -3,5 C\n");
    EXPECT_EQ(readNow(*plain).celsius, -3.5);
    test::writeFile(file, "warm\n");
    EXPECT_NE(readNow(*plain).error.find("no temperature"), std::string::npos);
    // The exponent has to be read as part of the number; stopping after the 1 would give a
    // plausible one degree.
    test::writeFile(file, "1e9\n");
    EXPECT_FALSE(readNow(*plain).celsius) << "beyond any plausible temperature";
}

// Runs a command source's reading to its end as the server's loop does: wait
// for its descriptors or its deadline (no sooner), then resume. Bounded by the
// source's limit.
struct CommandRun {
    Reading reading;
    // Time from just before start() until the reading was there, which the tests compare with the
    // source's limit.
    int64_t ms = 0;
};
// The steady clock is not moved when the system time is set. start(), resume() and the deadline
// must all be measured on this one clock, or the waits computed from them mean nothing.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
CommandRun runToEnd(Source& s) {
    const int64_t begin = steadyMs();
    // The first argument is the time of day, the second the steady time from which the limit runs.
    auto r = s.start(std::time(nullptr), begin);
    // The guard ends the loop even if the source never finishes; the caller then gets a bad
    // reading saying so.
    for (int guard = 0; !r && guard < 100000; ++guard) {
        // Asked for anew on each turn, so that a descriptor the source has given up in the
        // meantime is not polled.
        const auto fds = s.pendingFds();
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        // A deadline already past would give a negative number, which poll() takes as waiting
        // without end, so it is raised to 0.
        const int64_t wait = std::max<int64_t>(s.pendingDeadlineMs() - steadyMs(), 0);
        poll(p, 2, static_cast<int>(std::min<int64_t>(wait, 10000)));
        // Called after a timeout as well as after input, since this is where the source can notice
        // that its limit has passed.
        r = s.resume(steadyMs());
    }
    return {r.value_or(Reading::bad("never finished")), steadyMs() - begin};
}

// Writes a shell script, makes it executable for its owner and returns its path. A script of the
// same name is replaced, which the loop over the cases below relies on.
std::string script(const test::TempDir& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.file(name);
    test::writeFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0700);
    return path;
}

TEST(CommandSource, TakesTheFirstNumberOfAProgramThatExitsWell) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string body;
        std::optional<double> celsius;
        const char* error;
    };
    // The last case prints a number and still gives no reading: the output counts only if the
    // program exits with status 0.
    const Case cases[] = {
        {"a number after a word", "echo 'outdoor 21.5 C'\n", 21.5, ""},
        {"its arguments, not a shell's", "echo \"$1\"\n", std::nullopt, "printed no temperature"},
        {"nothing printed", "exit 0\n", std::nullopt, "printed no temperature"},
        {"a failure", "echo 3; exit 3\n", std::nullopt, "exited with status 3"},
    };
    for (const auto& c : cases) {
        // The argument would run a command if a shell ever saw it.
        auto s = commandSource({script(dir, "s.sh", c.body), "$(touch " + dir.file("ran") + ")"}, 5000);
        const CommandRun run = runToEnd(*s);
        EXPECT_EQ(run.reading.celsius, c.celsius) << c.name;
        EXPECT_NE(run.reading.error.find(c.error), std::string::npos) << c.name << ": " << run.reading.error;
    }
    // The text in the argument would have created this file had a shell expanded it, so its
    // absence shows that the argument was passed on as it stood.
    EXPECT_FALSE(fs::exists(dir.file("ran")));
    // A program that cannot be started shows up as a bad reading like other failures, so the
    // caller needs no separate path for it.
    auto missing = commandSource({dir.file("no-such-program")}, 5000);
    EXPECT_NE(runToEnd(*missing).reading.error.find("cannot start"), std::string::npos);
}

TEST(CommandSource, AProgramThatHangsIsKilledWithWhatItStartedAtItsLimit) {
    test::TempDir dir;
    // The child sleep keeps the output open after the script itself is gone.
    const std::string pidFile = dir.file("sleep.pid");
    // $! is the process id of the sleep, kept for the check below. The wait keeps the script
    // itself running past its limit of 300 ms.
    auto s = commandSource({script(dir, "hang.sh", "sleep 30 &\necho $! > " + pidFile + "\nwait\n")}, 300);
    const CommandRun run = runToEnd(*s);
    EXPECT_FALSE(run.reading.celsius);
    EXPECT_NE(run.reading.error.find("no answer within 300 ms and was killed"), std::string::npos)
        << run.reading.error;
    // The lower bound shows that the program was given its full time. The upper one lies far below
    // the 30 seconds of the sleep, so the source did not wait for the output to be closed by
    // itself.
    EXPECT_GE(run.ms, 300);
    EXPECT_LT(run.ms, 3000);
    const pid_t sleeper = std::stoi(test::readFile(pidFile));
    // Killed with its group; reaped by whoever inherited it, so allow a moment.
    bool gone = false;
    // At most 200 rounds of 10 ms, two seconds in all; poll() without descriptors serves as the
    // pause.
    for (int i = 0; i < 200 && !gone; ++i) {
        // Signal 0 sends nothing and only tells whether the process exists. One that has ended but
        // is not yet reaped still exists, so the state Z after the name in its stat file counts as
        // gone too.
        gone = kill(sleeper, 0) != 0 || test::readFile("/proc/" + std::to_string(sleeper) + "/stat").find(") Z") !=
                                             std::string::npos;
        if (!gone) poll(nullptr, 0, 10);
    }
    EXPECT_TRUE(gone) << "the sleep the script started is still running";
}

// In a process that adopts orphans, with and without an exit descriptor
// (pidfd_open refused, as on a kernel before 5.3): a program whose child left
// for a session of its own with the output open is read as soon as it exits,
// and the child ends with it.
TEST(CommandSource, TheAnswerCountsWhenTheProgramExitsAndWhatItStartedEndsWithIt) {
    for (const bool exitDescriptor : {true, false}) {
        SCOPED_TRACE(exitDescriptor ? "with an exit descriptor" : "without one");
        test::TempDir dir;
        const std::string pidFile = dir.file("child.pid");
        // The sleep inherits the output and holds it open, but setsid takes it out of the script's
        // process group, so a signal to that group would miss it.
        const std::string program = script(dir, "s.sh", "setsid sleep 30 &\necho $! > " + pidFile + "\necho 21.5\n");
        // Done in a child process because a seccomp filter cannot be taken off again and would
        // stay in force for the tests that follow. What goes wrong comes back as text, and an
        // empty text means success.
        const std::string result = test::inChild([&](int, int) -> std::string {
            if (!exitDescriptor && !test::refuseSystemCalls({SYS_pidfd_open}, ENOSYS)) return "no seccomp filter";
            // This must come before the program is started, or its orphan would pass to another
            // process and be out of reach.
            if (!adoptOrphans()) return "cannot adopt orphans";
            auto s = commandSource({program}, 5000);
            const CommandRun run = runToEnd(*s);
            if (run.reading.celsius != 21.5) return "no reading: " + run.reading.error;
            // Waiting for the end of the output would take until the limit of 5000 ms, so a
            // reading before 2500 ms must come from the program's exit.
            if (run.ms >= 2500) return "read only after " + std::to_string(run.ms) + " ms";
            const pid_t child = std::stoi(test::readFile(pidFile));
            // Signal 0 also succeeds for a process that has ended and is not reaped, so the child
            // must have been both killed and collected by now.
            if (kill(child, 0) == 0) return "the child still runs";
            return "";
        });
        EXPECT_EQ(result, "");
    }
}

// A source whose readings the test sets.
class ScriptedSource : public Source {
public:
    std::string describe() const override { return "scripted"; }
    // Answers at once with whatever the test has put into `next`, so the cache has nothing to wait
    // for, and counts the call.
    std::optional<Reading> start(std::time_t, int64_t) override {
        ++reads;
        return next;
    }
    Reading next = Reading::good(1);
    int reads = 0;
};

TEST(SourceCache, ReadsAtMostOncePerIntervalAndKeepsTheLastGoodReadingAndItsTime) {
    auto owned = std::make_unique<ScriptedSource>();
    // The cache takes over the pointer but the object stays where it is, so this reference remains
    // good for as long as the cache lives.
    ScriptedSource& src = *owned;
    std::vector<std::string> log;
    SourceCache cache(std::move(owned), 5000, [&](const std::string& l) { log.push_back(l); });

    src.next = Reading::good(23.125);
    // The first number is the time of day in seconds, which a good reading keeps as its time; the
    // second is the steady time in milliseconds, which decides whether a new reading is due.
    cache.refresh(1000, 0);
    // At 4999 ms the interval of 5000 has one millisecond to go, so the source is not asked.
    cache.refresh(1004, 4999);
    ASSERT_TRUE(cache.last());
    EXPECT_EQ(src.reads, 1) << "within the interval the cached reading serves";
    EXPECT_EQ(cache.last()->celsius, 23.125);
    EXPECT_EQ(cache.last()->at, 1000);

    // The sensor dies: the reading stays, its time stops moving.
    src.next = Reading::bad("cannot open w1_slave");
    // The steps fall on 5000, 10000 and so on up to 50000, each exactly one interval after the
    // last, and a full interval is enough. Ten failed readings and the first good one make eleven.
    for (int i = 1; i <= 10; ++i)
        cache.refresh(1000 + 5 * i, 5000 * i);
    EXPECT_EQ(src.reads, 11);
    EXPECT_EQ(cache.last()->celsius, 23.125);
    EXPECT_EQ(cache.last()->at, 1000);

    // Still failing, but for another reason, and that counts as a change worth a line of its own.
    src.next = Reading::bad("CRC check failed");
    cache.refresh(2000, 60000);
    src.next = Reading::good(20);
    cache.refresh(2005, 65000);
    // A second good reading in a row moves the time to 2010 but adds no line to the log.
    cache.refresh(2010, 70000);
    EXPECT_EQ(cache.last()->at, 2010);

    // One line per change of the source's state, not one per reading.
    ASSERT_EQ(log.size(), 4u);
    // 23.125 lies exactly between two values of two decimals, and the formatting goes to the even
    // digit, 23.12.
    EXPECT_EQ(log[0], "source: scripted reads 23.12 C");
    EXPECT_NE(log[1].find("fails: cannot open w1_slave; serving the reading of "), std::string::npos) << log[1];
    EXPECT_NE(log[2].find("fails: CRC check failed"), std::string::npos) << log[2];
    EXPECT_EQ(log[3], "source: scripted reads 20.00 C");
}

// Resolves links as the sources do for their rules. The path must exist, or canonical() throws.
std::string real(const std::string& path) {
    return fs::canonical(path).string();
}

TEST(SourceRules, EachSourceNamesWhatItReads) {
    test::TempDir dir, other;
    test::writeFile(dir.file("reading"), "5\n");
    test::writeFile(other.file("target"), "6\n");
    // The link and its target lie in two separate folders, so the rules show whether a source
    // allows for the place of the link, of the target or of both.
    fs::create_symlink(other.file("target"), dir.file("link"));
    using platform::FileRule;
    const auto r = platform::ReadFiles;
    struct Case {
        const char* name;
        std::unique_ptr<Source> source;
        std::vector<FileRule> rules;
    };
    // The two kinds of file source differ on purpose: a plain file may be replaced by a new one,
    // so its folder is allowed, while a hardware monitor's input gets a rule for the one file the
    // link leads to.
    Case cases[] = {
        {"a fixed value reads nothing", fixedSource(4), {}},
        {"the day curve reads nothing", curveSource(), {}},
        {"a file: its folder", fileSource(dir.file("reading")), {{real(dir.path()), r}}},
        {"a linked file: the folder of its target too", fileSource(dir.file("link")),
         {{real(dir.path()), r}, {real(other.path()), r}}},
        {"a hardware monitor: the input itself", hwmonSource(dir.file("link")), {{real(other.file("target")), r}}},
        {"a command: reads and runs anything, writes only /dev/null", commandSource({"/bin/true"}, 1000),
         {{"/", r | platform::ExecuteFiles}, {"/dev/null", platform::WriteFiles}}},
    };
    for (auto& c : cases) {
        // Compared as text, so that a mismatch prints both lists in readable form.
        const auto got = c.source->fileRules();
        EXPECT_EQ(platform::describeRules(got), platform::describeRules(c.rules)) << c.name;
    }
}

// A tree laid out as the kernel's: the devices folder holds links to the bus
// master and its sensors, which live elsewhere.
TEST(SourceRules, AConfinedW1SourceReadsThroughTheLinksAndASensorThatComesBack) {
    test::TempDir sys;
    const std::string master = sys.file("devices/w1_bus_master1");
    const std::string sensor = master + "/28-0316a2799cff";
    const std::string bus = sys.file("bus/w1/devices");
    fs::create_directories(sensor);
    fs::create_directories(bus);
    fs::create_directories(sys.file("devices/platform"));
    test::writeFile(sensor + "/w1_slave", kGoodSlave);
    // Lies under devices but outside the bus master's folder, so the confined source must not
    // reach it.
    test::writeFile(sys.file("devices/platform/secret"), "1\n");
    // The links are relative, as in sysfs: three steps up from bus/w1/devices is the top of the
    // tree, and from there the path leads down into devices.
    fs::create_directory_symlink("../../../devices/w1_bus_master1", bus + "/w1_bus_master1");
    fs::create_directory_symlink("../../../devices/w1_bus_master1/28-0316a2799cff", bus + "/28-0316a2799cff");

    for (const std::string device : {"", "28-0316a2799cff"}) {
        auto w1 = w1Source(bus, device);
        // The rules name the bus master's folder and not the sensor's. A rule for the sensor's
        // folder would be lost when that folder is removed, while one for the master covers
        // whatever appears below it later.
        const auto rules = w1->fileRules();
        EXPECT_EQ(platform::describeRules(rules), "read " + real(bus) + ", read " + real(master)) << device;
    }
    if (platform::confinementVersion() == 0) return; // the wrapper's own tests cover a kernel without it

    auto w1 = w1Source(bus, "");
    // Confinement cannot be lifted once it is in force, so it is put on a child process and the
    // parent stays free to change the tree.
    const std::string result = test::inChild(
        [&](int fromParent, int toParent) {
            const auto c = platform::confineFiles(w1->fileRules());
            if (!c.confined) return "not confined: " + c.error;
            std::string fails;
            auto reads = readNow(*w1);
            if (reads.celsius != 23.125) fails += "the sensor does not read: " + reads.error + "\n";
            std::string why;
            if (readSmallFile(sys.file("devices/platform/secret"), why)) fails += "a file beside the bus reads\n";
            // The sensor drops off the bus and comes back as a new folder.
            char go = 0;
            // The child reports that its first checks are done and then waits until the parent has
            // replaced the sensor. Without this exchange the second reading could still find the
            // old folder.
            if (write(toParent, "r", 1) != 1 || read(fromParent, &go, 1) != 1) return std::string("no handshake");
            reads = readNow(*w1);
            // The new folder holds a temperature file and no w1_slave, so -1.5 cannot come from
            // anything left of the old sensor.
            if (reads.celsius != -1.5) fails += "the returned sensor does not read: " + reads.error + "\n";
            return fails;
        },
        [&](int toChild, int fromChild) {
            char ready = 0;
            // If the child ended early, no byte arrives and the tree is left as it is; the child's
            // message then tells what went wrong.
            if (read(fromChild, &ready, 1) == 1) {
                fs::remove_all(sensor);
                fs::create_directories(sensor);
                test::writeFile(sensor + "/temperature", "-1500\n");
            }
            (void)!write(toChild, "g", 1);
        });
    EXPECT_EQ(result, "");
}

TEST(SourceCache, ASourceThatNeverReadHasNothingToServe) {
    auto owned = std::make_unique<ScriptedSource>();
    owned->next = Reading::bad("no DS18B20 sensor");
    std::vector<std::string> log;
    SourceCache cache(std::move(owned), 5000, [&](const std::string& l) { log.push_back(l); });
    cache.refresh(1000, 0);
    // A failed reading is not kept as the last one, so a caller must expect last() to be empty
    // until the source has read well once.
    EXPECT_FALSE(cache.last());
    ASSERT_EQ(log.size(), 1u);
    // With no earlier reading to fall back on, the line says so, where the other test expects the
    // time of the reading still served.
    EXPECT_NE(log[0].find("no reading to serve"), std::string::npos);
}

} // namespace
} // namespace cv::server
