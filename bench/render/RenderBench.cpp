#include "render/Gdip.h"
#include "render/StampRenderer.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using namespace cv;
using namespace cv::render;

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
    std::string SkinFile() const override { return {}; }
    std::string temperText() const override { return "+7°"; }
    void SendText(const std::string&) override {}
    void resizeStamp(int, int) override {}
    void update(const QImage& image, uint8_t alpha) override {
        benchmark::DoNotOptimize(image.constBits());
        benchmark::DoNotOptimize(alpha);
    }
};

void BM_DecodeSkinPng(benchmark::State& st) {
    const QByteArray bytes = QByteArray::fromStdString(skinBytes());
    for (auto _ : st) {
        QByteArray copy = bytes;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf);
        QImage img = reader.read();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_DecodeSkinPng)->Unit(benchmark::kMicrosecond);

// The shipped look: bold 40-pixel text, outline behind the fill, a shadow and
// the stale sign, with a neutral picture adjustment.
// range(0) is the scale in percent; range(1) = 1 changes the text at every
// redraw ("+7°" and "+8°" in turn), so that nothing of the text's last drawing
// can be reused, as when a new reading arrives.
void BM_RedrawFromCachedBytes(benchmark::State& st) {
    ProgramState state;
    Gdip gdip([] { return DateTime{}; });
    NullHost host;
    StampRenderer renderer(state, gdip, host, host);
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
    p.ScaleX = p.ScaleY = static_cast<float>(st.range(0));
    state.adjust = {0, 1, 1, 0, 1};
    state.ind = {true, 23, 1};
    renderer.PicBytes = skinBytes();
    const bool newText = st.range(1) != 0;
    int n = 0;
    for (auto _ : st)
        renderer.DrawStrOnFilePic("", newText && (n++ & 1) ? "+8°" : "+7°");
    if (gdip.errorWindow())
        st.SkipWithError("a drawing step failed");
    st.counters["out_px"] = static_cast<double>(2 * st.range(0) * st.range(0));
}
BENCHMARK(BM_RedrawFromCachedBytes)
    ->ArgNames({"scale", "newText"})
    ->Args({100, 0})
    ->Args({300, 0})
    ->Args({100, 1})
    ->Args({300, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
