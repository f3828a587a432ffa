// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/Files.h"
#include "platform/stores/RecordFile.h"
#include "platform/stores/Registry.h"
#include "platform/stores/SettingsStore.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace cv::platform;

namespace {

// Starts a child that runs `save(i)` for i = 0, 1, 2 ... until it is killed;
// it reports through a pipe once it has begun, so that every kill lands while
// the child is saving.
template <class Save> pid_t startSaver(Save save) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        for (unsigned i = 0;; ++i) {
            save(i);
            if (i == 0 && write(fds[1], "r", 1) != 1) _exit(2);
        }
    }
    close(fds[1]);
    char c;
    const bool started = read(fds[0], &c, 1) == 1;
    close(fds[0]);
    if (!started) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

int temporaryFiles(const std::string& folder) {
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(".tmp-") != std::string::npos) ++n;
        closedir(d);
    }
    return n;
}

void killAfter(pid_t pid, unsigned micros) {
    usleep(micros);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

TEST(KillDuringSave, AKilledAtomicWriteLeavesTheOldOrTheNewFile) {
    cv::test::TempDir dir;
    const std::string path = dir.file("store");
    // Large contents make a torn file likely if the write were not atomic.
    const std::string a(256 * 1024, 'a');
    const std::string b(256 * 1024, 'b');
    ASSERT_TRUE(writeFileAtomically(path, a));
    std::mt19937 rng(12345);
    int killedMidWrite = 0;
    for (int round = 0; round < 300; ++round) {
        const pid_t pid = startSaver([&](unsigned i) { writeFileAtomically(path, i % 2 ? a : b); });
        ASSERT_GT(pid, 0);
        killAfter(pid, rng() % 3000);
        const auto content = readWholeFile(path);
        ASSERT_TRUE(content.has_value()) << "round " << round;
        ASSERT_TRUE(*content == a || *content == b)
            << "torn file in round " << round << ", size " << content->size();
        if (temporaryFiles(dir.path()) > 0) ++killedMidWrite;
    }
    // The test only means something if kills really landed inside writes.
    EXPECT_GT(killedMidWrite, 10);
    // The temporary files of the killed writers are cleared by the next write.
    ASSERT_TRUE(writeFileAtomically(path, a));
    EXPECT_EQ(temporaryFiles(dir.path()), 0);
}

TEST(KillDuringSave, AKilledSettingsSaveLeavesAStoreThatReadsWhole) {
    cv::test::ScopedConfigHome home;
    // A few keys of some size, so that the store file spans several blocks.
    const std::string filler(20000, 'f');
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(settingsWrite("Calorvane", "Options", "fill" + std::to_string(k), filler));
    ASSERT_TRUE(settingsWrite("Calorvane", "Options", "counter", "0"));
    std::mt19937 rng(777);
    unsigned last = 0;
    for (int round = 0; round < 300; ++round) {
        const pid_t pid = startSaver([&](unsigned i) {
            settingsWrite("Calorvane", "Options", "counter", std::to_string(last + i + 1));
        });
        ASSERT_GT(pid, 0);
        killAfter(pid, rng() % 3000);
        const auto bytes = readWholeFile(settingsStorePath());
        ASSERT_TRUE(bytes.has_value());
        const RecordFileContent content = parseRecordFile(*bytes);
        ASSERT_FALSE(content.damaged) << "round " << round;
        ASSERT_EQ(content.records.size(), 6u) << "round " << round;
        const auto counter = settingsRead("Calorvane", "Options", "counter");
        ASSERT_TRUE(counter.has_value());
        const unsigned now = static_cast<unsigned>(std::stoul(*counter));
        ASSERT_GE(now, last) << "a save went back in round " << round;
        last = now;
        EXPECT_EQ(settingsRead("Calorvane", "Options", "fill4"), filler);
    }
}

TEST(KillDuringSave, AKilledReadingWriteLeavesATemperatureAndTheTimeThatBelongsToIt) {
    cv::test::ScopedConfigHome home;
    auto text = [](const std::string& s) {
        RegValue v;
        v.data = s;
        v.size = static_cast<uint32_t>(s.size());
        return v;
    };
    auto pair = [&](unsigned i) {
        return std::vector<std::pair<std::string, RegValue>>{{"Temper", text(std::to_string(i))},
                                                             {"Time", text("t" + std::to_string(i))}};
    };
    ASSERT_TRUE(registrySetValues(RegRoot::CurrentUser, "Software\\CtlTemper", pair(0)));
    std::mt19937 rng(4242);
    // Written at once, and as the reading cache writes it: on the background
    // writer, without the folder's flush.
    for (const Durability durability : {Durability::Full, Durability::OldOrNew}) {
        for (int round = 0; round < 200; ++round) {
            const pid_t pid = startSaver([&](unsigned i) {
                registrySetValues(RegRoot::CurrentUser, "Software\\CtlTemper", pair(i + 1), durability);
            });
            ASSERT_GT(pid, 0);
            killAfter(pid, rng() % 3000);
            const auto temper = registryQueryValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper");
            const auto time = registryQueryValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Time");
            ASSERT_TRUE(temper && time) << "round " << round;
            ASSERT_EQ("t" + temper->data, time->data) << "round " << round;
            ASSERT_LE(temporaryFiles(home.path() + "/Calorvane"), 1) << "round " << round;
        }
    }
}
