// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/BicubicScale.h"
#include "render/RowLoop.h"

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
    t.weight.reserve(static_cast<size_t>(out) * static_cast<size_t>(2 * std::ceil(support) + 1));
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

// The bytes of one picture row as floats, in fixed blocks of 16, which the
// compiler turns into vector code at -O2.
CV_ROW_LOOP void widen(const uint8_t* __restrict s, float* __restrict d, int n) {
    const int blocks = n / 16 * 16;
    for (int i = 0; i < blocks; i += 16)
        for (int j = 0; j < 16; ++j)
            d[i + j] = static_cast<float>(s[i + j]);
    for (int i = blocks; i < n; ++i)
        d[i] = static_cast<float>(s[i]);
}

// The horizontal pass of one picture row (widened to floats): every output
// pixel from the same number of taps N (shorter windows are padded with zero
// weights), so that the loops have fixed lengths and the four channels of a
// pixel go together. The sums stay unclamped until the vertical pass has been
// made from them.
template <int N>
inline void horizontalPixels(const Taps& tx, int n, const float* __restrict src, float* __restrict d, int outW) {
    for (int x = 0; x < outW; ++x) {
        const int count = N > 0 ? N : n;
        const float* w = &tx.weight[static_cast<size_t>(x) * static_cast<size_t>(count)];
        const float* p = &src[static_cast<size_t>(tx.first[x]) * 4];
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
        for (int j = 0; j < 4; ++j)
            d[static_cast<size_t>(x) * 4 + static_cast<size_t>(j)] = c[j];
    }
}

CV_ROW_LOOP void horizontalPass(const Taps& tx, int n, const float* __restrict src, float* __restrict d, int outW) {
    // Enlarging, the common case, reads four taps per pixel.
    if (n == 4)
        horizontalPixels<4>(tx, n, src, d, outW);
    else
        horizontalPixels<0>(tx, n, src, d, outW);
}

// The vertical pass of one output row: acc = sum of weight[k] times the
// horizontally scaled row k, per channel of every pixel. The rows are
// contiguous, so the work is done in fixed blocks of 16 values, which the
// compiler turns into vector code at -O2, then the few values left.
CV_ROW_LOOP void verticalPass(const float* const* rows, int count, const float* weight, float* __restrict acc, int n) {
    const int blocks = n / 16 * 16;
    if (count == 4) {
        const float w0 = weight[0], w1 = weight[1], w2 = weight[2], w3 = weight[3];
        const float* __restrict r0 = rows[0];
        const float* __restrict r1 = rows[1];
        const float* __restrict r2 = rows[2];
        const float* __restrict r3 = rows[3];
        for (int i = 0; i < blocks; i += 16)
            for (int j = 0; j < 16; ++j)
                acc[i + j] = (w0 * r0[i + j] + w1 * r1[i + j]) + (w2 * r2[i + j] + w3 * r3[i + j]);
        for (int i = blocks; i < n; ++i)
            acc[i] = (w0 * r0[i] + w1 * r1[i]) + (w2 * r2[i] + w3 * r3[i]);
        return;
    }
    std::fill(acc, acc + n, 0.0f);
    for (int k = 0; k < count; ++k) {
        const float w = weight[k];
        const float* __restrict r = rows[k];
        for (int i = 0; i < blocks; i += 16)
            for (int j = 0; j < 16; ++j)
                acc[i + j] += w * r[i + j];
        for (int i = blocks; i < n; ++i)
            acc[i] += w * r[i];
    }
}

// Pixels from their channel sums, in the byte order of the image's memory
// (alpha the fourth value of each pixel); overshoot of the kernel may push a
// value out of 0..255, or a colour above its alpha, which a premultiplied
// pixel must not have. The clamps are done on all channels alike (the colours
// to the alpha, the alpha to itself once it is clamped to 0..255), then the
// values are rounded together. P pixels go at once, so that the compiler can
// keep them in one vector.
template <int P>
inline void clampRound(const float* __restrict c, int32_t* __restrict q) {
    float v[4 * P];
    for (int j = 0; j < 4 * P; ++j)
        v[j] = std::min(std::max(c[j], 0.0f), 255.0f);
    float a[4 * P];
    for (int j = 0; j < 4 * P; ++j)
        a[j] = v[(j & ~3) + 3];
    for (int j = 0; j < 4 * P; ++j)
        q[j] = static_cast<int32_t>(std::min(v[j], a[j]) + 0.5f);
}

// The channel sums of a row as the bytes of its pixels in memory order: the
// pixels clamped and rounded two at a time, then the whole row packed in fixed
// blocks, which the compiler does with vector code.
CV_ROW_LOOP void finishRow(const float* __restrict sums, int32_t* __restrict q, uint8_t* __restrict d, int outW) {
    int x = 0;
    for (; x + 2 <= outW; x += 2)
        clampRound<2>(&sums[static_cast<size_t>(x) * 4], &q[static_cast<size_t>(x) * 4]);
    for (; x < outW; ++x)
        clampRound<1>(&sums[static_cast<size_t>(x) * 4], &q[static_cast<size_t>(x) * 4]);
    const int n = outW * 4;
    const int blocks = n / 16 * 16;
    for (int i = 0; i < blocks; i += 16)
        for (int j = 0; j < 16; ++j)
            d[i + j] = static_cast<uint8_t>(q[i + j]);
    for (int i = blocks; i < n; ++i)
        d[i] = static_cast<uint8_t>(q[i]);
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

    // The horizontal pass first, once per picture row that an output row
    // reads, into a ring of as many scaled rows as the longest vertical
    // window; then the vertical pass of each output row from the rows of its
    // window. Enlarging, a scaled row serves several output rows; shrinking,
    // each picture row is scaled once. Besides the output, the buffers are
    // that ring, one widened picture row and one row of sums, whatever the picture's height.
    int ringRows = 1;
    for (int c : ty.count)
        ringRows = std::max(ringRows, c);
    const size_t rowFloats = static_cast<size_t>(outW) * 4;
    std::vector<float> ring(rowFloats * static_cast<size_t>(ringRows));
    std::vector<int> held(static_cast<size_t>(ringRows), -1); // the picture row each slot holds
    std::vector<const float*> window(static_cast<size_t>(ringRows));
    std::vector<float> sums(rowFloats);
    std::vector<float> wide(static_cast<size_t>(sw) * 4);
    std::vector<int32_t> channels(rowFloats);
    for (int y = 0; y < outH; ++y) {
        const int n = ty.count[y];
        if (n == 0) {
            // The rows below the drawn rectangle are transparent.
            for (; y < outH; ++y)
                std::fill_n(reinterpret_cast<uint32_t*>(out.scanLine(y)), outW, 0u);
            break;
        }
        for (int k = 0; k < n; ++k) {
            const int r = ty.first[y] + k;
            const size_t slot = static_cast<size_t>(r % ringRows);
            float* row = &ring[slot * rowFloats];
            if (held[slot] != r) {
                widen(src.constScanLine(r), wide.data(), sw * 4);
                horizontalPass(tx, nx, wide.data(), row, outW);
                held[slot] = r;
            }
            window[static_cast<size_t>(k)] = row;
        }
        verticalPass(window.data(), n, &ty.weight[static_cast<size_t>(ty.offset[y])], sums.data(),
                     static_cast<int>(rowFloats));
        finishRow(sums.data(), channels.data(), out.scanLine(y), outW);
    }
}

} // namespace cv::render
