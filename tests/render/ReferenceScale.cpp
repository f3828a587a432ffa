// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReferenceScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cv::render::test {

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

inline uint32_t pack(float r, float g, float b, float a) {
    a = std::min(std::max(a, 0.0f), 255.0f);
    // Overshoot of the kernel may push a colour above its alpha; a
    // premultiplied pixel must not have that.
    r = std::min(std::max(r, 0.0f), a);
    g = std::min(std::max(g, 0.0f), a);
    b = std::min(std::max(b, 0.0f), a);
    return (static_cast<uint32_t>(a + 0.5f) << 24) | (static_cast<uint32_t>(r + 0.5f) << 16) |
           (static_cast<uint32_t>(g + 0.5f) << 8) | static_cast<uint32_t>(b + 0.5f);
}

} // namespace

void referenceScaleBicubic(const QImage& picture, float drawW, float drawH, QImage& out) {
    const int outW = out.width();
    const int outH = out.height();
    if (out.isNull() || out.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const QImage src = picture.format() == QImage::Format_ARGB32_Premultiplied
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    out.fill(0);
    if (src.isNull() || !(drawW > 0.0f) || !(drawH > 0.0f))
        return;
    const int sw = src.width();
    const int sh = src.height();

    if (drawW == static_cast<float>(sw) && drawH == static_cast<float>(sh)) {
        const int w = std::min(sw, outW);
        for (int y = 0; y < std::min(sh, outH); ++y)
            std::copy_n(reinterpret_cast<const uint32_t*>(src.constScanLine(y)), w,
                        reinterpret_cast<uint32_t*>(out.scanLine(y)));
        return;
    }

    const Taps tx = makeTaps(sw, drawW, outW);
    const Taps ty = makeTaps(sh, drawH, outH);

    // Horizontal pass: every source row to outW float pixels (premultiplied,
    // 0..255 per channel).
    const size_t stride = static_cast<size_t>(outW) * 4;
    std::vector<float> rows(static_cast<size_t>(sh) * stride);
    std::vector<float> srcRow(static_cast<size_t>(sw) * 4);
    for (int y = 0; y < sh; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        for (int x = 0; x < sw; ++x) {
            const uint32_t p = s[x];
            float* d = &srcRow[static_cast<size_t>(x) * 4];
            d[0] = static_cast<float>((p >> 16) & 0xff);
            d[1] = static_cast<float>((p >> 8) & 0xff);
            d[2] = static_cast<float>(p & 0xff);
            d[3] = static_cast<float>(p >> 24);
        }
        float* d = &rows[static_cast<size_t>(y) * stride];
        for (int x = 0; x < outW; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            const float* w = &tx.weight[static_cast<size_t>(tx.offset[x])];
            const float* p = &srcRow[static_cast<size_t>(tx.first[x]) * 4];
            for (int k = 0; k < tx.count[x]; ++k, p += 4) {
                const float wk = w[k];
                r += wk * p[0];
                g += wk * p[1];
                b += wk * p[2];
                a += wk * p[3];
            }
            d[x * 4 + 0] = r;
            d[x * 4 + 1] = g;
            d[x * 4 + 2] = b;
            d[x * 4 + 3] = a;
        }
    }

    // Vertical pass into the output, one output pixel at a time over the few
    // rows its taps name.
    for (int y = 0; y < outH; ++y) {
        const int n = ty.count[y];
        if (n == 0)
            break; // the rows below the drawn rectangle stay transparent
        const float* w = &ty.weight[static_cast<size_t>(ty.offset[y])];
        const float* top = &rows[static_cast<size_t>(ty.first[y]) * stride];
        auto* d = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < outW; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            const float* p = top + static_cast<size_t>(x) * 4;
            for (int k = 0; k < n; ++k, p += stride) {
                const float wk = w[k];
                r += wk * p[0];
                g += wk * p[1];
                b += wk * p[2];
                a += wk * p[3];
            }
            d[x] = pack(r, g, b, a);
        }
    }
}

} // namespace cv::render::test
