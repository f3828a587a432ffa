// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryFile.h"
#include "historyview/HistoryWindow.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace cv;
using namespace cv::history;

namespace {

// Ten years of hours and a week of readings every 20 s, ending now.
std::string fullFile() {
    const DateTime now = DateTime::systemNow();
    std::vector<Record> rs;
    const int64_t end = now.serialSeconds();
    // Hour records fill the span from the oldest kept moment up to the start of the raw span,
    // where the next loop takes over, so records are appended oldest first.
    for (int64_t s = end - kHourKeepSeconds; s < end - kRawKeepSeconds; s += 3600) {
        // One wave lasts 2π × 58, about 364 days, so the year's plot has a full swing to draw.
        const int16_t m = static_cast<int16_t>(100 * std::sin(s / 86400.0 / 58));
        rs.push_back(Record{Record::Kind::Hour, 180, DateTime::fromSerialSeconds(s - s % 3600), static_cast<int16_t>(m - 20), m,
                            static_cast<int16_t>(m + 20)});
    }
    // This wave repeats about every 15.7 hours (2π × 9000 s). The result is dereferenced
    // unchecked, so the values must stay ones that readingRecord accepts.
    for (int64_t s = end - kRawKeepSeconds; s < end; s += 20)
        rs.push_back(*readingRecord(10 * std::sin(s / 9000.0), DateTime::fromSerialSeconds(s)));
    return fileBytes(rs);
}

struct Fixture {
    std::string dir, path;
    Fixture() {
        char tmpl[] = "/tmp/calorvane-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/history.bin";
        const std::string bytes = fullFile();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a benchmark opens it.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::fprintf(stderr, "a full history file: %zu bytes\n", bytes.size());
    }
    ~Fixture() {
        // rmdir removes only an empty folder, so the file goes first.
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

// Built on the first call and shared, so the file is generated once per process and deleted at
// exit.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_OpenWindowOnAFullFile(benchmark::State& state) {
    for (auto _ : state) {
        historyview::HistoryWindow w(fixture().path);
        w.showSpan(historyview::Span::Year);
        w.show();
        // Paints at once, since no event loop runs here to deliver a queued paint.
        w.repaint();
        benchmark::DoNotOptimize(w.plotView()->plot());
    }
}
BENCHMARK(BM_OpenWindowOnAFullFile)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_CompactAFullFile(benchmark::State& state) {
    // Loaded outside the loop, so only the compaction is timed.
    const Loaded l = load(fixture().path);
    for (auto _ : state) benchmark::DoNotOptimize(compact(l.parsed.records, DateTime::systemNow()));
}
BENCHMARK(BM_CompactAFullFile)->Unit(benchmark::kMillisecond);

void BM_BarReadsTheDay(benchmark::State& state) {
    const DateTime midnight = startOfDay(DateTime::systemNow());
    // Reading the file is part of the figure here.
    for (auto _ : state) benchmark::DoNotOptimize(lowHigh(loadSince(fixture().path, midnight), midnight));
}
BENCHMARK(BM_BarReadsTheDay)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform the caller has already set; QApplication reads it when
    // constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
