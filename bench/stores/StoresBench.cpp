// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/Files.h"
#include "platform/stores/RecordFile.h"
#include "platform/stores/SettingsStore.h"
#include "settings/AppSettings.h"
#include "settings/INI_Class.h"
#include "settings/SkinCatalog.h"

#include "support/ProcStatus.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace cv;

std::string scratch() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/calorvane-bench-stores-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        setenv("XDG_CONFIG_HOME", tmpl, 1);
        return std::string(tmpl);
    }();
    return dir;
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

// A file that another program has written: a new modification time, so the
// next read cannot take it for the content already parsed. The file system's
// clock is then let pass the new times, as it has at any real start-up, so
// that the reader may keep what it parsed.
void touch(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    struct stat st {};
    stat(path.c_str(), &st);
    for (;;) {
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            break;
        timespec nap{0, 1000000};
        nanosleep(&nap, nullptr);
    }
    state.ResumeTiming();
}

// About 100 MB: the program's keys among 1.3 million records of other programs.
// Written a record at a time, so that making it takes no memory to speak of.
const std::string& bigStore() {
    static const std::string path = [] {
        scratch();
        const std::string p = platform::settingsStorePath();
        mkdir(p.substr(0, p.rfind('/')).c_str(), 0700);
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f)
            std::abort();
        std::string out = "# Calorvane settings 1\n";
        out += platform::encodeRecord({"Calorvane", "Options", "Prov", "0"}) + "\n";
        out += platform::encodeRecord({"Calorvane", "Options", "PosMain", "100|100"}) + "\n";
        for (int i = 0; i < 1314000; ++i) {
            out += platform::encodeRecord({"OtherApp", "Section" + std::to_string(i % 50),
                                           "Key" + std::to_string(1000000 + i), std::string(40, 'x')});
            out += '\n';
            if (out.size() > (1 << 20)) {
                std::fwrite(out.data(), 1, out.size(), f);
                out.clear();
            }
        }
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Bytes this process has written so far (its write calls, whatever the file system).
double bytesWritten() {
    std::ifstream in("/proc/self/io");
    std::string name;
    double value = 0;
    while (in >> name >> value)
        if (name == "wchar:")
            return value;
    return 0;
}

// The 41 folders of 80 pictures that the catalogue read takes, among 100,000 entries.
const std::string& bigCatalogue() {
    static const std::string path = [] {
        std::string ini = "[General]\r\nSelected=Classic\\panel-200.png|Arial|1|40\r\n";
        int entries = 0;
        for (int d = 0; d <= 40; ++d) {
            ini += "[Dir" + std::to_string(d) + "]\r\nPath=Classic\r\n";
            for (int p = 1; p <= 80; ++p, ++entries)
                ini += "Pic" + std::to_string(p) + "=panel-200.png|x\r\n";
        }
        for (int s = 0; entries < 100000; ++s) {
            ini += "[Spare" + std::to_string(s) + "]\r\n";
            for (int p = 1; p <= 1000; ++p, ++entries)
                ini += "Pic" + std::to_string(p) + "=spare.png|x\r\n";
        }
        const std::string p = scratch() + "/Calorvane.ini";
        writeAll(p, ini);
        return p;
    }();
    return path;
}

// The memory the store's parse holds: the first read of the 100 MB store, in a
// process that has not read it yet (this benchmark runs first). The peak is
// counted from just before the read.
void BM_ParseOfA100MBStoreHolds(benchmark::State& state) {
    const std::string& path = bigStore();
    double resident = 0;
    double peak = 0;
    for (auto _ : state) {
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const double before = static_cast<double>(test::statusKb("VmRSS"));
        benchmark::DoNotOptimize(GetOpt("Prov", ""));
        resident = (static_cast<double>(test::statusKb("VmRSS")) - before) / 1024;
        peak = (static_cast<double>(test::statusKb("VmHWM")) - before) / 1024;
    }
    struct stat st {};
    stat(path.c_str(), &st);
    state.counters["file MB"] = static_cast<double>(st.st_size) / (1 << 20);
    state.counters["held MB"] = resident;
    state.counters["peak MB"] = peak;
}
BENCHMARK(BM_ParseOfA100MBStoreHolds)->Unit(benchmark::kMillisecond)->Iterations(1);

// The saves of the program's exit (its position, scale, transparency and
// indicator), in its order, each with a new value, gathered as the exit
// gathers them.
void BM_ExitSavesOfA100MBStore(benchmark::State& state) {
    bigStore();
    int round = 0;
    double written = 0;
    for (auto _ : state) {
        ++round;
        const double before = bytesWritten();
        const std::string n = std::to_string(round);
        platform::SettingsBatch batch; // as the exit gathers them
        SaveOpt("PosMain", n + "|" + n);
        SaveOpt("scX", n);
        SaveOpt("scY", n);
        SaveOpt("Trans", std::to_string(round % 256));
        SaveOpt("ScaleOn", round % 2 ? "1" : "0");
        SaveOpt("IndShow", round % 2 ? "0" : "1");
        SaveOpt("IndPos", std::to_string(round % 6));
        SaveOpt("IndSize", std::to_string((round + 1) % 6));
        batch.commit();
        written += bytesWritten() - before;
    }
    state.counters["MB written"] = benchmark::Counter(written / (1 << 20), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ExitSavesOfA100MBStore)->Unit(benchmark::kMillisecond)->Iterations(3);

// The settings reads of the start-up, in its order.
void BM_StartupReadsOfA100MBStore(benchmark::State& state) {
    const std::string& path = bigStore();
    const uint64_t before = platform::filesRead();
    for (auto _ : state) {
        touch(state, path);
        int sum = 0;
        for (const OptKey* key : opt::kAll)
            sum += static_cast<int>(GetOpt(*key).size());
        sum += static_cast<int>(GetOpt("Prov", "Prov").size());
        benchmark::DoNotOptimize(sum);
    }
    state.counters["files read"] = benchmark::Counter(static_cast<double>(platform::filesRead() - before),
                                                      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartupReadsOfA100MBStore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CatalogueReadOf100000Entries(benchmark::State& state) {
    const std::string& path = bigCatalogue();
    const INI_Class ini;
    const uint64_t before = platform::filesRead();
    for (auto _ : state) {
        touch(state, path);
        const SkinCatalog c = ReadSkinCatalog(ini, path);
        benchmark::DoNotOptimize(c.size());
    }
    state.counters["files read"] = benchmark::Counter(static_cast<double>(platform::filesRead() - before),
                                                      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CatalogueReadOf100000Entries)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The 100 MB of scratch files go with the run.
    std::filesystem::remove_all(scratch());
    return 0;
}
