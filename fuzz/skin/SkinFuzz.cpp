// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a skin picture file, drawn as the stamp. The first 16 input
// bytes choose the stamp's look (scale, text, outline, shadow, colour
// adjustment, stale sign, font), the rest are the picture file. The drawing
// must never crash, must refuse what it cannot draw without touching the
// stamp, and must hand over a face of exactly the size it gave the stamp.
#include "../support/FuzzSupport.h"

#include "render/Gdip.h"
#include "render/StampRenderer.h"
#include "settings/ProgramState.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace cv;

struct RecordingSurface : render::StampHost, render::StampSurface {
    QSize resized;
    int resizes = 0;
    int updates = 0;
    QSize updatedSize;
    int alpha = -1;
    std::string SkinFile() const override { return {}; }
    std::string temperText() const override { return "+7°"; }
    void SendText(const std::string&) override {}
    void resizeStamp(int w, int h) override {
        ++resizes;
        resized = QSize(w, h);
    }
    void update(const QImage& image, uint8_t constantAlpha) override {
        ++updates;
        updatedSize = image.size();
        alpha = constantAlpha;
    }
};

// The largest picture (and stamp) drawn. Larger ones reach no code that these
// do not, but the fuzzer drifts towards them, since longer loops count as new
// behaviour, and every pixel costs a hundred instrumented steps.
constexpr int64_t kMaxFuzzPixels = 32 * 32;

QGuiApplication* g_app = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::setUpProcess("skin");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_app = new QGuiApplication(*argc, *argv);
    // Damaged pictures make Qt's decoders warn on every input; the warnings
    // would only slow the run down. A fatal message still ends it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16)
        return 0;
    const auto* look = data;
    const std::string bytes(reinterpret_cast<const char*>(data) + 16, size - 16);

    ProgramState state;
    StampParams& p = state.stamp;
    const uint8_t flags = look[0];
    p.ScaleOn = flags & 1;
    p.TextFill = flags & 2;
    p.LineOn = flags & 4;
    p.LineBehind = flags & 8;
    p.ShadowOn = flags & 16;
    state.ind.Stale = flags & 32;
    p.FontBold = flags & 64;
    p.FontItalic = flags & 128;
    p.ScaleX = 1.0f + look[1] * 1.6f; // up to about 400 %
    p.ScaleY = 1.0f + look[2] * 1.6f;
    p.LineWidth = look[3] % 21;
    p.ShadowAlpha = look[4];
    p.TextX = static_cast<int8_t>(look[5]);
    p.TextY = static_cast<int8_t>(look[6]);
    p.FontSize = look[7] % 72;
    p.ShadowX = static_cast<int8_t>(look[8]) / 8;
    p.ShadowY = static_cast<int8_t>(look[8]) % 8;
    state.ind.Size = static_cast<float>(look[9] % 50);
    state.ind.Pos = static_cast<int16_t>(look[9] / 50); // 0..5
    state.adjust = {(look[10] - 128) / 40.0f, look[11] / 100.0f, look[12] / 100.0f, (look[13] - 128) / 100.0f,
                    look[14] / 128.0f};
    static const char* const kTexts[] = {"+7°", "-12,5°C", "", " 0 ", "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"};
    static const char* const kFonts[] = {"Arial", "No Such Font Family", "DejaVu Sans", ""};
    p.Text = kTexts[look[15] % 5];
    p.FontName = kFonts[(look[15] / 5) % 4];
    p.TextColor = 0xFF0000;
    p.LineColor = 0x00FF00;
    p.ShadowColor = 0x000000;

    // Keeps the fuzzer fast: pictures the renderer would decode are drawn only
    // up to a modest size, and the scale only where the stamp stays small.
    // Every decoder is asked, since the renderer may pick one by the first
    // bytes rather than by asking them all.
    {
        // The widest and the tallest any decoder reports, within the sides the
        // renderer accepts (beyond them it refuses at once, which is cheap).
        int64_t width = 0;
        int64_t height = 0;
        const auto consider = [&](int64_t w, int64_t h) {
            if (w <= render::kMaxPictureSide && h <= render::kMaxPictureSide) {
                width = std::max(width, w);
                height = std::max(height, h);
            }
        };
        QByteArray block(bytes.data(), static_cast<qsizetype>(bytes.size()));
        for (const char* format : {"", "png", "jpeg", "gif", "bmp", "ico", "ppm", "pgm", "pbm", "xpm", "xbm"}) {
            QBuffer buffer(&block);
            buffer.open(QIODevice::ReadOnly);
            const QSize header = QImageReader(&buffer, format).size();
            if (header.isValid())
                consider(header.width(), header.height());
        }
        // A GIF paints its whole screen, whatever its first frame says; a side
        // of the screen given as 0 is the frame's.
        if (bytes.size() >= 10 && bytes.compare(0, 4, "GIF8") == 0) {
            const auto byte = [&](size_t i) { return int64_t{static_cast<unsigned char>(bytes[i])}; };
            consider(byte(6) + 256 * byte(7), byte(8) + 256 * byte(9));
        }
        const int64_t pixels = width * height;
        if (pixels > kMaxFuzzPixels)
            return 0;
        if (p.ScaleOn && pixels * (p.ScaleX / 100) * (p.ScaleY / 100) > kMaxFuzzPixels)
            p.ScaleOn = false;
    }

    render::Gdip gdip([] { return DateTime::fromCivil(2024, 1, 15, 12, 0, 0); });
    RecordingSurface surface;
    render::StampRenderer renderer(state, gdip, surface, surface);
    renderer.PicBytes = bytes;
    CV_FUZZ_CHECK(gdip.GdipInit(1) == 0);
    bool replaced = false;
    renderer.DrawStamp("", p, state.adjust, state.ind, replaced);
    gdip.GdipRelease();

    CV_FUZZ_CHECK(renderer.PicBytes == bytes); // drawing from the cache never changes it
    CV_FUZZ_CHECK(surface.updates <= 1 && surface.resizes <= 1);
    if (surface.updates) {
        CV_FUZZ_CHECK(surface.resizes == 1);
        CV_FUZZ_CHECK(surface.updatedSize == surface.resized);
        CV_FUZZ_CHECK(surface.alpha == 255);
    }
    if (surface.resizes) {
        CV_FUZZ_CHECK(surface.resized.width() >= 1 && surface.resized.height() >= 1);
        CV_FUZZ_CHECK(surface.resized.width() <= render::kMaxStampSide &&
                      surface.resized.height() <= render::kMaxStampSide);
        CV_FUZZ_CHECK(int64_t{surface.resized.width()} * surface.resized.height() <= render::kMaxStampPixels);
    }
    if (replaced)
        CV_FUZZ_CHECK(p.FontName == "Arial");
    return 0;
}
