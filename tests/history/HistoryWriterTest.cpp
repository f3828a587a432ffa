// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryWriter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cv;
using namespace cv::history;

namespace {

// 18 December 2026, noon (a constant: a DateTime made at static initialisation
// would depend on the order of initialisation).
const DateTime kNow = DateTime::fromSerialSeconds(int64_t{46374} * 86400 + 12 * 3600);
// The writer's time stands still at kNow, which puts the age limits at exact, known moments.
HistoryWriter::Clock fixedClock() {
    return [] { return kNow; };
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// load the test is marked as failed but goes on with whatever records came back.
std::vector<Record> recordsIn(const std::string& path) {
    const Loaded l = load(path);
    EXPECT_EQ(l.status, LoadStatus::Ok) << path;
    return l.parsed.records;
}

// A folded hour carries the number of readings in it and a single reading counts as one, so this
// sum stays the same through a compaction while the number of records falls.
int64_t countedReadings(const std::vector<Record>& rs) {
    int64_t n = 0;
    for (const Record& r : rs) n += r.count;
    return n;
}

} // namespace

TEST(HistoryWriter, AppendsEachReadingOnceAndGoesOnAfterARestart) {
    test::TempDir dir;
    // The test itself makes neither of the folders in this path.
    const std::string path = dir.file("state/Calorvane/history.bin");
    {
        HistoryWriter w(path, fixedClock());
        ASSERT_TRUE(w.active());
        EXPECT_TRUE(w.append(6.0, kNow.addSeconds(-60)));
        EXPECT_FALSE(w.append(6.0, kNow.addSeconds(-60))); // the next poll, same server time
        EXPECT_TRUE(w.append(6.5, kNow.addSeconds(-40)));
        EXPECT_FALSE(w.append(6.5, DateTime{}));           // a time that cannot be stored
        w.waitForCompaction();
    }
    HistoryWriter again(path, fixedClock());
    // The new writer has no memory of the first one, so it can refuse this time only by what it
    // found in the file.
    EXPECT_FALSE(again.append(6.5, kNow.addSeconds(-40)));
    EXPECT_TRUE(again.append(7.0, kNow.addSeconds(-20)));
    again.waitForCompaction();
    const auto rs = recordsIn(path);
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(rs[0].time, kNow.addSeconds(-60));
    EXPECT_EQ(rs[1].mean, 65);
    EXPECT_EQ(rs[2].time, kNow.addSeconds(-20));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(HistoryWriter, ATornOrDamagedTailIsSetAsideAndTheReadingsBeforeItStay) {
    test::TempDir dir;
    const std::string path = dir.file("history.bin");
    const Record a = *readingRecord(1, kNow.addSeconds(-100)), b = *readingRecord(2, kNow.addSeconds(-80)),
                 c = *readingRecord(3, kNow.addSeconds(-60));
    std::string bytes = fileBytes({a, b, c});
    // Must come before the torn bytes are added: at this point the third byte from the end still
    // belongs to c.
    bytes[bytes.size() - 3] ^= 1;           // c damaged
    bytes += encode(c).substr(0, 9);        // and a torn record after it
    test::writeFile(path, bytes);
    // The capture spans just the constructor, because the repair and its message happen there and
    // not at the first append.
    testing::internal::CaptureStderr();
    HistoryWriter w(path, fixedClock());
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(w.active());
    EXPECT_NE(said.find("set aside"), std::string::npos) << said;
    // The copy holds the whole file as it was, sound records included, and not merely the bad
    // tail.
    EXPECT_EQ(test::readFile(path + ".damaged"), bytes);
    EXPECT_TRUE(w.append(4, kNow));
    w.waitForCompaction();
    const auto rs = recordsIn(path);
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(rs[0], a);
    EXPECT_EQ(rs[1], b);
    EXPECT_EQ(rs[2].mean, 40);
}

TEST(HistoryWriter, APlaceItCannotUseMeansNoHistoryAndOneLine) {
    test::TempDir dir;
    const std::string fifo = dir.file("fifo"), folder = dir.file("folder"), text = dir.file("text"),
                      locked = dir.file("locked");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    test::writeFile(text, "my notes\n");
    // Mode 0500 lets the folder be entered and listed, but no file can be made in it.
    ASSERT_EQ(mkdir(locked.c_str(), 0500), 0);
    const bool root = geteuid() == 0; // root writes into a read-only folder
    for (const std::string& path : {fifo, folder, text, locked + "/history.bin"}) {
        if (root && path == locked + "/history.bin") continue;
        testing::internal::CaptureStderr();
        HistoryWriter w(path, fixedClock());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(w.active()) << path;
        EXPECT_FALSE(w.append(5, kNow)) << path;
        // The capture ended before append was called, so the single line comes from the
        // constructor.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << path << ": " << said;
    }
    EXPECT_EQ(test::readFile(text), "my notes\n");
    struct stat st {};
    // lstat looks at the path itself, to show that the pipe was not replaced by a history file.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(HistoryWriter, CompactionWhileReadingsArriveLosesNone) {
    test::TempDir dir;
    const std::string path = dir.file("history.bin");
    HistoryWriter w(path, fixedClock());
    // Starts nine days back, and 3000 steps of 300 seconds cover about 10.4 days. The run
    // therefore crosses the one-week limit and goes on past kNow, and compactions meet both
    // readings to fold and readings to keep.
    const DateTime first = kNow.addSeconds(-9 * 86400);
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(w.append(i % 50, first.addSeconds(i * 300)));
        if (i % 100 == 0) w.compactNow();
    }
    ASSERT_TRUE(w.waitForCompaction());
    // A second pass after the first has ended, so that it sees all 3000 readings, also those
    // appended while an earlier compaction was running.
    w.compactNow();
    ASSERT_TRUE(w.waitForCompaction());
    const auto rs = recordsIn(path);
    // The total must match exactly: a smaller one means a lost reading, a larger one a reading
    // counted both alone and in its hour. The limit for folding, noon a week earlier, is a full
    // hour, so the last folded hour starts 3600 seconds before it.
    EXPECT_EQ(countedReadings(rs), n);
    // Older than a week: hours; the rest: the readings themselves.
    for (const Record& r : rs)
        EXPECT_EQ(r.kind == Record::Kind::Hour, r.time < kNow.addSeconds(-kRawKeepSeconds - 3600 + 1)) << r.time.serialSeconds();
}

TEST(HistoryWriter, CompactsOnlyWhenItWouldChangeSomething) {
    test::TempDir dir;
    const std::string path = dir.file("history.bin");
    // A compaction puts a new file at the path, which shows as another inode number, while appends
    // leave the number as it is.
    auto inode = [&] {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_ino;
    };
    {
        // A week of readings or less: the file is only appended to.
        HistoryWriter w(path, fixedClock());
        // Taken once the writer exists, so that a file made by the constructor is the one compared
        // with.
        const auto before = inode();
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(w.append(1, kNow.addSeconds(-86400 + i * 20)));
        w.waitForCompaction();
        EXPECT_EQ(inode(), before);
    }
    {
        // A reading more than a week old: the first reading of the run compacts.
        HistoryWriter w(path, fixedClock());
        const auto before = inode();
        // A time earlier than those already in the file is accepted; being older than the last
        // record is no reason to refuse it.
        ASSERT_TRUE(w.append(2, kNow.addSeconds(-9 * 86400)));
        ASSERT_TRUE(w.waitForCompaction());
        EXPECT_NE(inode(), before);
        const auto rs = recordsIn(path);
        // The 50 readings of the first writer and this one.
        EXPECT_EQ(countedReadings(rs), 51);
        EXPECT_EQ(rs.front().kind, Record::Kind::Hour);
    }
}

// A kill -9 at random moments of appends and compactions: every reading the
// writer said it wrote is in the file afterwards, at most the one being
// written besides, and the next start goes on from there.
TEST(HistoryWriter, KilledAnywhereItKeepsEveryReadingWritten) {
    test::TempDir dir;
    const std::string path = dir.file("history.bin");
    // The fixed seed repeats the same kill targets in each run, though the exact moment of the
    // kill still depends on scheduling.
    std::mt19937 random(27);
    int64_t kept = 0;
    for (int round = 0; round < 200; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            // Built after the fork, so the writer belongs wholly to the child, and each round
            // opens the file as its predecessor left it.
            HistoryWriter w(path, fixedClock());
            if (!w.active()) _exit(3);
            // Half of them older than a week, so that compactions fold them.
            const DateTime base = kNow.addSeconds(-8 * 86400 + int64_t{round} * 400 * 20);
            for (int i = 0; i < 400; ++i) {
                if (w.append(i % 30 - 10, base.addSeconds(i * 20))) {
                    // The byte is sent after append has returned true, so a byte in the pipe
                    // stands for a reading the writer said it wrote.
                    const char one = 1;
                    if (::write(pipeFds[1], &one, 1) != 1) _exit(4);
                }
                if (i % 37 == 0) w.compactNow();
            }
            // _exit runs no destructors, so a compaction still under way has to be waited for
            // here. _exit also keeps the child from running the test program's own ending.
            w.waitForCompaction();
            _exit(0);
        }
        ::close(pipeFds[1]);
        const int target = std::uniform_int_distribution<int>(0, 400)(random);
        int reported = 0;
        char buf;
        while (reported < target && ::read(pipeFds[0], &buf, 1) == 1) ++reported;
        kill(pid, SIGKILL);
        int status = 0;
        // Once the child is reaped, the pipe can get no more bytes. The loop below then takes
        // those sent between the target and the kill, and ends because the parent closed its own
        // write end.
        waitpid(pid, &status, 0);
        while (::read(pipeFds[0], &buf, 1) == 1) ++reported;
        ::close(pipeFds[0]);
        // A child that finished before the signal exits with 0, which is fine; codes 3 and 4 are
        // its own failures.
        ASSERT_TRUE(!WIFEXITED(status) || WEXITSTATUS(status) == 0) << "round " << round;
        const Loaded l = load(path);
        ASSERT_EQ(l.status, LoadStatus::Ok) << "round " << round;
        // Torn bytes are not checked, since a kill in the middle of a write may leave some; a
        // whole record that is damaged may not occur.
        ASSERT_EQ(l.parsed.damaged, 0u) << "round " << round;
        const int64_t now = countedReadings(l.parsed.records);
        ASSERT_GE(now, kept + reported) << "round " << round;
        // The one extra is a reading that reached the file before the child could send its byte.
        ASSERT_LE(now, kept + reported + 1) << "round " << round;
        kept = now;
    }
    // Guards against a run in which the children were killed before they had written much at all.
    EXPECT_GT(kept, 200);
}
