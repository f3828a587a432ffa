// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessGauges.h"

#include "platform/stores/Files.h"
#include "platform/stores/RecordFile.h"
#include "platform/stores/Registry.h"
#include "platform/stores/SettingsStore.h"
#include "settings/AppSettings.h"
#include "settings/mReg.h"

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace cv {
namespace {

// One of the program's two stores, saved again and again by a child process
// that is killed at a random moment. Each save writes the number of the save
// into the store; every other value stays as the store was prepared.
struct StoreCase {
    const char* name;
    std::string (*path)();
    void (*prepare)();
    void (*save)(unsigned i);
    // The number of the last save the store holds, when it holds exactly the
    // prepared values and one whole save; -1 otherwise.
    long (*savedNumber)();
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kCacheKey = "Software\\CtlTemper";

long numberOf(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stol(text);
}

// Whole records only, exactly `count` of them.
bool holdsWholeRecords(const std::string& path, size_t count) {
    const auto bytes = platform::readWholeFile(path);
    if (!bytes)
        return false;
    const platform::RecordFileContent content = platform::parseRecordFile(*bytes);
    return !content.damaged && content.records.size() == count;
}

const StoreCase kSettings{
    "Settings", &platform::settingsStorePath,
    [] {
        // The keys a real shutdown saves, with values of their usual size.
        for (const char* k : {"scX", "scY", "ScaleOn", "Trans", "IndShow", "IndPos", "IndSize", "TmprFrmt", "Show",
                              "WinTop", "TrCol0", "TrCol1", "TrCol2", "TrCol3"})
            SaveOpt(k, std::string(k) + "-value");
        SaveOpt("PosMain", "0|0");
    },
    [](unsigned i) { SaveOpt("PosMain", std::to_string(i) + "|" + std::to_string(i)); },
    [] {
        if (!holdsWholeRecords(platform::settingsStorePath(), 15))
            return -1L;
        if (GetOpt("TrCol3", "") != "TrCol3-value" || GetOpt("scX", "") != "scX-value")
            return -1L;
        const std::string pos = GetOpt("PosMain", "");
        const size_t bar = pos.find('|');
        if (bar == std::string::npos || pos.substr(0, bar) != pos.substr(bar + 1))
            return -1L;
        return numberOf(pos.substr(0, bar));
    }};

const StoreCase kRegistry{
    "Registry", &platform::registryStorePath,
    [] {
        RegSetString(RegRoot::CurrentUser, kCacheKey, "Temper", "0");
        RegSetString(RegRoot::CurrentUser, kCacheKey, "Time", "0");
        RegSetString(RegRoot::CurrentUser, kCacheKey, "TCorrect", "-0,3");
        RegSetString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Calorvane",
                     "\"/opt/calorvane/calorvane\"");
    },
    // A reading is saved as two values, one after the other; a kill between
    // them leaves the older time beside the newer temperature.
    [](unsigned i) {
        RegSetString(RegRoot::CurrentUser, kCacheKey, i % 2 ? "Time" : "Temper", std::to_string(i / 2));
    },
    [] {
        if (!holdsWholeRecords(platform::registryStorePath(), 4))
            return -1L;
        std::string temper, time, correction, run;
        if (!RegGetString(RegRoot::CurrentUser, kCacheKey, "Temper", temper) ||
            !RegGetString(RegRoot::CurrentUser, kCacheKey, "Time", time) ||
            !RegGetString(RegRoot::CurrentUser, kCacheKey, "TCorrect", correction) ||
            !RegGetString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Calorvane",
                          run))
            return -1L;
        if (correction != "-0,3" || run != "\"/opt/calorvane/calorvane\"")
            return -1L;
        const long t = numberOf(temper);
        const long s = numberOf(time);
        // Saves alternate: the time is the temperature's, or one behind it.
        if (t < 0 || s < 0 || (s != t && s != t - 1))
            return -1L;
        return t * 2 + (s == t ? 1 : 0);
    }};

int leftoverTemporaries(const std::string& folder) {
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(".tmp-") != std::string::npos)
                ++n;
        closedir(d);
    }
    return n;
}

class KillDuringSaves : public testing::TestWithParam<StoreCase> {};

TEST_P(KillDuringSaves, AKillAtAnyMomentOfASaveLeavesTheOldOrTheNewStore) {
    const StoreCase& store = GetParam();
    // The stores live in memory here: each save is flushed to disk, and ten
    // thousand rounds of disk flushes would take minutes.
    test::MemoryFolder stores;
    ASSERT_FALSE(stores.path().empty());
    test::ScopedEnv home("XDG_CONFIG_HOME", stores.path());
    const std::string folder = store.path().substr(0, store.path().rfind('/'));

    // The length of one save, so that the kills spread over whole saves.
    store.prepare();
    const auto t0 = std::chrono::steady_clock::now();
    for (unsigned i = 1; i <= 40; ++i)
        store.save(i);
    const auto saveMicros = std::max<long>(
        1, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() /
               40);
    store.prepare();
    long last = store.savedNumber();
    ASSERT_GE(last, 0) << "the prepared store reads";

    // Ten thousand kills in the normal build. The sanitizer build forks a
    // process with a large shadow memory for every kill, several times slower,
    // and runs a fifth of them.
    const int kills = test::kSanitizerBuild ? 2000 : 10000;
    std::mt19937 rng(4242);
    unsigned next = static_cast<unsigned>(last) + 1;
    int caughtMidWrite = 0;
    for (int round = 0; round < kills; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            if (::write(ready[1], "r", 1) != 1)
                ::_exit(2);
            for (unsigned i = next;; ++i)
                store.save(i);
        }
        ::close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        // Anywhere from the first save's start to the end of the third.
        const long delay = std::uniform_int_distribution<long>(0, 3 * saveMicros)(rng);
        if (delay > 0)
            ::usleep(static_cast<useconds_t>(delay));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver never stops by itself";

        const int temporaries = leftoverTemporaries(folder);
        ASSERT_LE(temporaries, 1) << "round " << round << ": a kill leaves at most its own temporary file";
        caughtMidWrite += temporaries;
        const long now = store.savedNumber();
        ASSERT_GE(now, last) << "round " << round << ": the store is torn, damaged or went back";
        last = now;
        next = static_cast<unsigned>(now) + 1;
    }
    // The kills really landed inside writes, and the next save clears what
    // the killed ones left.
    EXPECT_GT(caughtMidWrite, kills / 100);
    store.save(next);
    EXPECT_EQ(leftoverTemporaries(folder), 0);
    EXPECT_EQ(store.savedNumber(), static_cast<long>(next));
}

INSTANTIATE_TEST_SUITE_P(Robustness, KillDuringSaves, testing::Values(kSettings, kRegistry),
                         [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace cv
