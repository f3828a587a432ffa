#include "render/BicubicScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cv::render {

namespace {

float cubic(float x) {
    constexpr float a = -0.5f;
    x = std::fabs(x);
    if (x <= 1.0f)
        return ((a + 2.0f) * x - (a + 3.0f)) * x * x + 1.0f;
    if (x < 2.0f)
        return ((a * x - 5.0f * a) * x + 8.0f * a) * x - 4.0f * a;
    return 0.0f;
}

// The source taps of every output index along one axis: output i reads
// count[i] source pixels from first[i] on, with the weights at offset[i].
struct Taps {
    std::vector<int> first, count, offset;
    std::vector<float> weight;
};

Taps makeTaps(int src, float draw, int out) {
    Taps t;
    t.first.resize(out);
    t.count.resize(out);
    t.offset.resize(out);
    const float scale = draw / static_cast<float>(src); // output pixels per source pixel
    const float stretch = scale < 1.0f ? 1.0f / scale : 1.0f;
    const float support = 2.0f * stretch;
    std::vector<float> w;
    for (int i = 0; i < out; ++i) {
        t.offset[i] = static_cast<int>(t.weight.size());
        const float coverage = std::clamp(draw - static_cast<float>(i), 0.0f, 1.0f);
        if (coverage <= 0.0f) {
            t.first[i] = 0;
            t.count[i] = 0;
            continue;
        }
        const float u = (static_cast<float>(i) + 0.5f) / scale - 0.5f;
        const int lo = static_cast<int>(std::floor(u - support)) + 1;
        const int hi = static_cast<int>(std::floor(u + support));
        // Taps beyond the picture repeat its edge pixel, so they are folded
        // into the edge's weight; the window is then clamped to the picture.
        const int first = std::clamp(lo, 0, src - 1);
        const int last = std::clamp(hi, 0, src - 1);
        w.assign(static_cast<size_t>(last - first + 1), 0.0f);
        float sum = 0.0f;
        for (int j = lo; j <= hi; ++j) {
            const float k = cubic((static_cast<float>(j) - u) / stretch);
            w[static_cast<size_t>(std::clamp(j, 0, src - 1) - first)] += k;
            sum += k;
        }
        for (float& k : w)
            t.weight.push_back(sum != 0.0f ? k / sum * coverage : 0.0f);
        t.first[i] = first;
        t.count[i] = last - first + 1;
    }
    return t;
}

// The same taps with every window widened to the longest one, in zero
// weights, and kept inside the picture; weight i * count + k is tap k of
// output i.
Taps padTaps(const Taps& t, int src) {
    int n = 0;
    for (int c : t.count)
        n = std::max(n, c);
    Taps p;
    const size_t out = t.count.size();
    p.first.assign(out, 0);
    p.count.assign(out, n);
    p.offset.resize(out);
    p.weight.assign(out * static_cast<size_t>(n), 0.0f);
    for (size_t i = 0; i < out; ++i) {
        p.offset[i] = static_cast<int>(i) * n;
        if (t.count[i] == 0)
            continue;
        const int first = std::min(t.first[i], src - n);
        p.first[i] = first;
        std::copy_n(&t.weight[static_cast<size_t>(t.offset[i])], t.count[i],
                    &p.weight[i * static_cast<size_t>(n) + static_cast<size_t>(t.first[i] - first)]);
    }
    return p;
}

// The vertical pass of one output row: acc = sum of weight[k] times source
// row first + k, per byte of the rows (so per channel of every pixel). The
// work is done in fixed blocks of 16 bytes, which the compiler turns into
// vector code at -O2, then the few bytes left.
void verticalPass(const QImage& src, int first, int count, const float* weight, float* __restrict acc) {
    const int n = src.width() * 4;
    const int blocks = n / 16 * 16;
    std::fill(acc, acc + n, 0.0f);
    for (int k = 0; k < count; ++k) {
        const float w = weight[k];
        const uint8_t* __restrict s = src.constScanLine(first + k);
        for (int i = 0; i < blocks; i += 16)
            for (int j = 0; j < 16; ++j)
                acc[i + j] += w * static_cast<float>(s[i + j]);
        for (int i = blocks; i < n; ++i)
            acc[i] += w * static_cast<float>(s[i]);
    }
}

// One premultiplied pixel from four channel sums in the byte order of the
// image's memory; overshoot of the kernel may push a colour above its alpha,
// which a premultiplied pixel must not have.
// The clamps are done on all four channels alike (the colours to the alpha,
// the alpha to itself once it is clamped to 0..255), then the four are
// rounded together; the bytes are made from a whole row at once (narrow).
inline void clampRound(const float* c, int32_t* q) {
    float v[4];
    for (int j = 0; j < 4; ++j)
        v[j] = std::min(std::max(c[j], 0.0f), 255.0f);
    const float a = v[3];
    for (int j = 0; j < 4; ++j)
        v[j] = std::min(v[j], a) + 0.5f;
    for (int j = 0; j < 4; ++j)
        q[j] = static_cast<int32_t>(v[j]);
}

// The channel values of a row, all within 0..255, as the bytes of its pixels
// in memory order; in fixed blocks, which the compiler packs with vector code.
void narrow(const int32_t* __restrict q, uint8_t* __restrict d, int n) {
    const int blocks = n / 16 * 16;
    for (int i = 0; i < blocks; i += 16)
        for (int j = 0; j < 16; ++j)
            d[i + j] = static_cast<uint8_t>(q[i + j]);
    for (int i = blocks; i < n; ++i)
        d[i] = static_cast<uint8_t>(q[i]);
}

// The horizontal pass of one output row from the folded row, every output
// pixel over the same number of taps N (shorter windows are padded with zero
// weights), so that the loops have fixed lengths.
template <int N>
void horizontalPass(const Taps& tx, int n, const float* __restrict row, int32_t* __restrict d, int outW) {
    for (int x = 0; x < outW; ++x) {
        const int count = N > 0 ? N : n;
        const float* w = &tx.weight[static_cast<size_t>(x) * static_cast<size_t>(count)];
        const float* p = &row[static_cast<size_t>(tx.first[x]) * 4];
        float c[4] = {0, 0, 0, 0};
        if constexpr (N == 4) {
            // Summed as a tree rather than a chain, so that the additions do
            // not wait on one another.
            for (int j = 0; j < 4; ++j)
                c[j] = (w[0] * p[j] + w[1] * p[4 + j]) + (w[2] * p[8 + j] + w[3] * p[12 + j]);
        } else {
            for (int k = 0; k < count; ++k, p += 4)
                for (int j = 0; j < 4; ++j)
                    c[j] += w[k] * p[j];
        }
        clampRound(c, d + static_cast<size_t>(x) * 4);
    }
}

} // namespace

void scaleBicubic(const QImage& picture, float drawW, float drawH, QImage& out) {
    const int outW = out.width();
    const int outH = out.height();
    if (out.isNull() || out.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const QImage src = picture.format() == QImage::Format_ARGB32_Premultiplied
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (src.isNull() || !(drawW > 0.0f) || !(drawH > 0.0f)) {
        out.fill(0);
        return;
    }
    const int sw = src.width();
    const int sh = src.height();

    if (drawW == static_cast<float>(sw) && drawH == static_cast<float>(sh)) {
        out.fill(0);
        const int w = std::min(sw, outW);
        for (int y = 0; y < std::min(sh, outH); ++y)
            std::copy_n(reinterpret_cast<const uint32_t*>(src.constScanLine(y)), w,
                        reinterpret_cast<uint32_t*>(out.scanLine(y)));
        return;
    }

    const Taps tx = padTaps(makeTaps(sw, drawW, outW), sw);
    const int nx = tx.count.empty() ? 0 : tx.count[0];
    const Taps ty = makeTaps(sh, drawH, outH);

    // Vertical pass first, one output row at a time: the taps of the row
    // folded into one row of the picture's width, then the horizontal pass
    // from it into the output. The only buffer besides the output is that one
    // row, whatever the scale.
    std::vector<float> row(static_cast<size_t>(sw) * 4);
    std::vector<int32_t> channels(static_cast<size_t>(outW) * 4);
    for (int y = 0; y < outH; ++y) {
        const int n = ty.count[y];
        if (n == 0) {
            // The rows below the drawn rectangle are transparent.
            for (; y < outH; ++y)
                std::fill_n(reinterpret_cast<uint32_t*>(out.scanLine(y)), outW, 0u);
            break;
        }
        verticalPass(src, ty.first[y], n, &ty.weight[static_cast<size_t>(ty.offset[y])], row.data());
        // Enlarging, the common case, reads four taps per pixel.
        if (nx == 4)
            horizontalPass<4>(tx, nx, row.data(), channels.data(), outW);
        else
            horizontalPass<0>(tx, nx, row.data(), channels.data(), outW);
        narrow(channels.data(), out.scanLine(y), outW * 4);
    }
}

} // namespace cv::render
