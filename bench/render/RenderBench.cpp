// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/Gdip.h"
#include "render/BicubicScale.h"
#include "render/StampRenderer.h"
#include "render/TrayDigits.h"
#include "support/ProcStatus.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <chrono>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace cv;
using namespace cv::render;
using cv::test::statusKb;

// A skin of the shipped size: a rounded panel with a vertical gradient and
// soft, partly transparent edges, as PNG bytes.
std::string makeSkin(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(0);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 6; i > 0; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 12));
            p.drawRoundedRect(QRectF(6 - i, 8 - i, w - 12 + 2 * i, h - 14 + 2 * i), 22, 22);
        }
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor(60, 120, 210, 235));
        g.setColorAt(1, QColor(30, 60, 140, 235));
        p.setBrush(g);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
        p.drawRoundedRect(QRectF(6, 6, w - 12, h - 14), 20, 20);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes.toStdString();
}

const std::string& skinBytes() {
    static const std::string bytes = makeSkin(200, 100);
    return bytes;
}

struct NullHost : StampHost, StampSurface {
    qreal ratio = 1.0;
    qreal devicePixelRatio() const override { return ratio; }
    std::string SkinFile() const override { return {}; }
    std::string temperText() const override { return "+7°"; }
    void SendText(const std::string&) override {}
    void resizeStamp(int, int) override {}
    void update(const QImage& image, uint8_t alpha) override {
        benchmark::DoNotOptimize(image.constBits());
        benchmark::DoNotOptimize(alpha);
    }
};

// The PNG decoder alone on the skin's bytes: the floor of a redraw.
void decodeSkin(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "png");
    QImage img = reader.read();
    benchmark::DoNotOptimize(img.constBits());
}

void BM_DecodeSkinPng(benchmark::State& st) {
    const QByteArray bytes = QByteArray::fromStdString(skinBytes());
    for (auto _ : st)
        decodeSkin(bytes);
}
BENCHMARK(BM_DecodeSkinPng)->Unit(benchmark::kMicrosecond);

// The scaler alone: the shipped skin's picture at 300 %.
void BM_Scale300(benchmark::State& st) {
    QImage picture = QImage::fromData(QByteArray::fromStdString(skinBytes()), "png");
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    QImage out(600, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        scaleBicubic(picture, 600, 300, out);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_Scale300)->Unit(benchmark::kMicrosecond);

// The shipped look: bold 40-pixel text, outline behind the fill, a shadow and
// the stale sign, with a neutral picture adjustment.
void shippedLook(ProgramState& state, float scale) {
    StampParams& p = state.stamp;
    p.FontName = "Arial";
    p.FontSize = 40;
    p.FontBold = true;
    p.TextColor = 0xFFFFFF;
    p.TextFill = p.ShadowOn = p.LineOn = p.LineBehind = true;
    p.LineWidth = 2;
    p.LineColor = 0x191919;
    p.ShadowAlpha = 140;
    p.ShadowX = 2;
    p.ShadowY = -2;
    p.ScaleOn = true;
    p.ScaleX = p.ScaleY = scale;
    state.adjust = {0, 1, 1, 0, 1};
    state.ind = {true, 23, 1};
}

// range(0) is the scale in percent; range(1) = 1 changes the text at every
// redraw ("+7°" and "+8°" in turn), so that nothing of the text's last drawing
// can be reused, as when a new reading arrives; range(2) is the screen's
// device pixel ratio.
void BM_RedrawFromCachedBytes(benchmark::State& st) {
    ProgramState state;
    Gdip gdip([] { return DateTime{}; });
    NullHost host;
    host.ratio = static_cast<qreal>(st.range(2));
    StampRenderer renderer(state, gdip, host, host);
    shippedLook(state, static_cast<float>(st.range(0)));
    renderer.PicBytes = skinBytes();
    const bool newText = st.range(1) != 0;
    int n = 0;
    for (auto _ : st)
        renderer.DrawStrOnFilePic("", newText && (n++ & 1) ? "+8°" : "+7°");
    if (gdip.errorWindow())
        st.SkipWithError("a drawing step failed");
    st.counters["out_px"] = static_cast<double>(2 * st.range(0) * st.range(0) * st.range(2) * st.range(2));
}
BENCHMARK(BM_RedrawFromCachedBytes)
    ->ArgNames({"scale", "newText", "ratio"})
    ->Args({100, 0, 1})
    ->Args({300, 0, 1})
    ->Args({100, 1, 1})
    ->Args({300, 1, 1})
    ->Args({100, 1, 2})
    ->Unit(benchmark::kMicrosecond);

// The goals' ratios measured side by side: every iteration decodes the skin's
// bytes alone, then redraws the stamp with a new text from the same bytes, so
// that both see the same load on the machine. The counter "ratio" is the
// redraw's time over the decode's.
void BM_NewTextRedrawOverDecode(benchmark::State& st) {
    ProgramState state;
    Gdip gdip([] { return DateTime{}; });
    NullHost host;
    StampRenderer renderer(state, gdip, host, host);
    shippedLook(state, static_cast<float>(st.range(0)));
    renderer.PicBytes = skinBytes();
    const QByteArray bytes = QByteArray::fromStdString(skinBytes());
    using Clock = std::chrono::steady_clock;
    Clock::duration decode{}, redraw{};
    int n = 0;
    for (auto _ : st) {
        const auto t0 = Clock::now();
        decodeSkin(bytes);
        const auto t1 = Clock::now();
        renderer.DrawStrOnFilePic("", (n++ & 1) ? "+8°" : "+7°");
        const auto t2 = Clock::now();
        decode += t1 - t0;
        redraw += t2 - t1;
    }
    if (gdip.errorWindow())
        st.SkipWithError("a drawing step failed");
    st.counters["ratio"] = decode.count() > 0 ? static_cast<double>(redraw.count()) / static_cast<double>(decode.count()) : 0.0;
}
BENCHMARK(BM_NewTextRedrawOverDecode)->ArgNames({"scale"})->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

// A new reading's tray icon: the 16-pixel canvas and every other size the
// hosts may ask for, on the transparent look with its halo.
void BM_TrayIconsForOneReading(benchmark::State& st) {
    TraySettings settings;
    TrayCanvas canvas;
    canvas.ForeColor = settings.TrCol[2];
    canvas.BackColor = settings.TrCol[3];
    int n = 0;
    for (auto _ : st) {
        const std::string text = TrayDigitText((n++ & 1) ? -12.4 : -7.2, false);
        TextToIcon(canvas, text, true);
        QIcon icon = TrayIconAllSizes(canvas, text, true);
        benchmark::DoNotOptimize(icon.cacheKey());
    }
}
BENCHMARK(BM_TrayIconsForOneReading)->Unit(benchmark::kMicrosecond);


// The largest picture the renderer accepts, 4096 by 4096, at the sliders'
// extremes (300 % by 25 %: a 12288 by 1024 stamp): the peak memory of one
// redraw from the cached bytes over the decoded picture and the stamp's
// bitmap. Large blocks are given back to the system when freed, so that the
// peak counts what this redraw holds at once.
struct PeakFigure {
    double ratio = 0;
    double ms = 0;
    int64_t peakMb = 0;
    int64_t budgetMb = 0;
    bool drawn = false;
};

PeakFigure measureLargestRedraw() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QImage big(kMaxPictureSide, kMaxPictureSide, QImage::Format_ARGB32);
    for (int y = 0; y < big.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x)
            line[x] = qRgba(x & 0xff, y & 0xff, (x ^ y) & 0xff, 255);
    }
    QByteArray bytes;
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QImageWriter writer(&buf, "png");
        writer.setCompression(1);
        writer.write(big);
    }
    big = QImage();

    ProgramState state;
    Gdip gdip([] { return DateTime{}; });
    struct Host : NullHost {
        QSize drawn;
        void update(const QImage& image, uint8_t) override { drawn = image.size(); }
    } host;
    StampRenderer renderer(state, gdip, host, host);
    shippedLook(state, 300);
    state.stamp.ScaleY = 25;
    renderer.PicBytes = bytes.toStdString();
    bytes = QByteArray();

    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t before = statusKb("VmRSS");
    const auto t0 = std::chrono::steady_clock::now();
    renderer.DrawStrOnFilePic("", "+7°");
    const auto t1 = std::chrono::steady_clock::now();
    const int64_t peak = (statusKb("VmHWM") - before) * 1024;
    const int64_t budget = int64_t{kMaxPictureSide} * kMaxPictureSide * 4 + int64_t{3 * kMaxPictureSide} * (kMaxPictureSide / 4) * 4;
    PeakFigure f;
    f.drawn = host.drawn == QSize(3 * kMaxPictureSide, kMaxPictureSide / 4) && !gdip.errorWindow();
    f.ratio = static_cast<double>(peak) / static_cast<double>(budget);
    f.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    f.peakMb = peak >> 20;
    f.budgetMb = budget >> 20;
    return f;
}

// Remembers each benchmark's time per iteration, for the ratios printed at
// the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    std::map<std::string, double> ratio; // the smallest "ratio" counter of each benchmark
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                if (const auto c = r.counters.find("ratio"); c != r.counters.end()) {
                    auto [slot, fresh] = ratio.try_emplace(r.benchmark_name(), c->second.value);
                    if (!fresh)
                        slot->second = std::min(slot->second, c->second.value);
                }
                // The fastest repetition: what other load on the machine
                // adds is noise, never part of the figure.
                const double t = r.GetAdjustedRealTime() * 1000.0; // microseconds to ns
                auto [slot, fresh] = ns.try_emplace(r.benchmark_name(), t);
                if (!fresh)
                    slot->second = std::min(slot->second, t);
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

void printRatio(const RatioReporter& rep, const char* what, const std::string& a, const std::string& b,
                double goal, const char* unit = "") {
    const auto x = rep.ns.find(a);
    const auto y = rep.ns.find(b);
    if (x == rep.ns.end() || y == rep.ns.end())
        return;
    const double r = x->second / y->second;
    std::printf("%-58s %6.2f%s (goal <= %.2f) %s\n", what, r, unit, goal, r <= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Five repetitions unless told otherwise; the ratios take the fastest.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    if (std::none_of(args.begin(), args.end(),
                     [](const char* a) { return std::string_view(a).starts_with("--benchmark_repetitions"); }))
        args.insert(args.begin() + 1, repetitions.data());
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    argc = n;
    argv = args.data();
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    const std::string redraw = "BM_RedrawFromCachedBytes/scale:";
    for (const auto& [scale, goal] : {std::pair{100, 1.9}, std::pair{300, 4.0}}) {
        const auto r = reporter.ratio.find("BM_NewTextRedrawOverDecode/scale:" + std::to_string(scale));
        if (r == reporter.ratio.end())
            continue;
        const std::string what = "redraw with a new text at " + std::to_string(scale) + " % / PNG decode";
        std::printf("%-58s %6.2f (goal <= %.2f) %s\n", what.c_str(), r->second, goal,
                    r->second <= goal ? "met" : "MISSED");
    }
    printRatio(reporter, "redraw at device pixel ratio 2 / at ratio 1", redraw + "100/newText:1/ratio:2",
               redraw + "100/newText:1/ratio:1", 4.5);
    const auto tray = reporter.ns.find("BM_TrayIconsForOneReading");
    if (tray != reporter.ns.end())
        std::printf("%-58s %6.3f ms (goal <= 2 ms) %s\n", "all tray icon sizes for one reading", tray->second / 1e6,
                    tray->second <= 2e6 ? "met" : "MISSED");
    if (!std::getenv("BENCH_RENDER_SKIP_LARGEST")) {
        const PeakFigure f = measureLargestRedraw();
        std::printf("%-58s %6.2f (goal <= 3.00) %s\n", "4096x4096 skin at 300 % x 25 %: peak / (picture + bitmap)",
                    f.ratio, f.drawn && f.ratio <= 3.0 ? "met" : "MISSED");
        std::printf("    peak %lld MB over %lld MB of picture and bitmap, %.0f ms%s\n",
                    static_cast<long long>(f.peakMb), static_cast<long long>(f.budgetMb), f.ms,
                    f.drawn ? "" : ", NOT DRAWN");
    }
    return 0;
}
