// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the options tool's gallery over a catalogue of 1,000 entries (13
// folders of 77 pictures, each a 200 x 100 skin): the catalogue read (and the
// user's copy chosen), every page built, the window shown and the gallery
// painted once with the previews in view drawn by the stamp's renderer. The
// goal is under a second of CPU; the figure is the process's CPU time.
#include "opttool/frmOptTool.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace cv;

struct Catalogue {
    std::filesystem::path dir;
    FolderPaths paths;
    Catalogue() {
        char templ[] = "/tmp/calorvane-bench-XXXXXX";
        dir = mkdtemp(templ);
        std::filesystem::create_directories(dir / "Glyphora" / "S");
        QImage skin(200, 100, QImage::Format_ARGB32_Premultiplied);
        skin.fill(QColor(40, 90, 200, 230));
        skin.save(QString::fromStdString((dir / "Glyphora" / "S" / "p.png").string()), "PNG");
        std::ofstream ini(dir / "Calorvane.ini", std::ios::binary);
        ini << "[General]\r\nSelected=S\\p.png|DejaVu Sans|1|40|16777215|0|0|0|2|-2|140|1644825|2|True|True|True|"
               "True|0|100|100|0|0\r\n";
        for (int d = 0, n = 0; d < 13 && n < 1000; ++d) {
            ini << "[Dir" << d << "]\r\nPath=F" << d << "\r\n";
            for (int p = 1; p <= 77 && n < 1000; ++p, ++n)
                ini << "Pic" << p << "=../S/p.png|Skin " << n << "\r\n";
        }
        paths.AppDir = dir.string() + "/";
        paths.IniPath = (dir / "Calorvane.ini").string();
        paths.SkinDir = (dir / "Glyphora").string() + "/";
    }
    ~Catalogue() { std::filesystem::remove_all(dir); }
};

void BM_OpenGalleryOf1000Entries(benchmark::State& state) {
    Catalogue c;
    int drawn = 0;
    for (auto _ : state) {
        opttool::frmOptTool tool(1, "+7°", c.paths, nullptr);
        tool.resize(660, 520);
        tool.show();
        QImage shot = tool.grab().toImage();
        benchmark::DoNotOptimize(shot);
        drawn = tool.gallery()->previewsDrawn();
    }
    state.counters["previews_drawn"] = drawn;
}
BENCHMARK(BM_OpenGalleryOf1000Entries)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
