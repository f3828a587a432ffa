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

inline uint32_t pack(const float* p) {
    const float a = std::clamp(p[3], 0.0f, 255.0f);
    // Overshoot of the kernel may push a colour above its alpha; a
    // premultiplied pixel must not have that.
    const float r = std::clamp(p[0], 0.0f, a);
    const float g = std::clamp(p[1], 0.0f, a);
    const float b = std::clamp(p[2], 0.0f, a);
    return (static_cast<uint32_t>(a + 0.5f) << 24) | (static_cast<uint32_t>(r + 0.5f) << 16) |
           (static_cast<uint32_t>(g + 0.5f) << 8) | static_cast<uint32_t>(b + 0.5f);
}

} // namespace

QImage scaleBicubic(const QImage& picture, float drawW, float drawH, int outW, int outH) {
    const QImage src = picture.format() == QImage::Format_ARGB32_Premultiplied
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = src.width();
    const int sh = src.height();
    if (!src.isNull() && drawW == static_cast<float>(sw) && drawH == static_cast<float>(sh) && outW == sw &&
        outH == sh)
        return src;
    QImage out(outW, outH, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    out.fill(0);
    if (src.isNull() || drawW <= 0.0f || drawH <= 0.0f)
        return out;

    if (drawW == static_cast<float>(sw) && drawH == static_cast<float>(sh)) {
        const int w = std::min(sw, outW);
        for (int y = 0; y < std::min(sh, outH); ++y)
            std::copy_n(reinterpret_cast<const uint32_t*>(src.constScanLine(y)), w,
                        reinterpret_cast<uint32_t*>(out.scanLine(y)));
        return out;
    }

    const Taps tx = makeTaps(sw, drawW, outW);
    const Taps ty = makeTaps(sh, drawH, outH);

    // Horizontal pass: every source row to outW float pixels (premultiplied,
    // 0..255 per channel).
    std::vector<float> rows(static_cast<size_t>(sh) * outW * 4);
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
        float* d = &rows[static_cast<size_t>(y) * outW * 4];
        for (int x = 0; x < outW; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float* w = &tx.weight[static_cast<size_t>(tx.offset[x])];
            const float* p = &srcRow[static_cast<size_t>(tx.first[x]) * 4];
            for (int k = 0; k < tx.count[x]; ++k, p += 4)
                for (int c = 0; c < 4; ++c)
                    acc[c] += w[k] * p[c];
            for (int c = 0; c < 4; ++c)
                d[x * 4 + c] = acc[c];
        }
    }

    // Vertical pass into the output.
    std::vector<float> acc(static_cast<size_t>(outW) * 4);
    for (int y = 0; y < outH; ++y) {
        if (ty.count[y] == 0)
            break; // the rows below the drawn rectangle stay transparent
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &ty.weight[static_cast<size_t>(ty.offset[y])];
        for (int k = 0; k < ty.count[y]; ++k) {
            const float* r = &rows[static_cast<size_t>(ty.first[y] + k) * outW * 4];
            const float wk = w[k];
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += wk * r[i];
        }
        auto* d = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < outW; ++x)
            d[x] = pack(&acc[static_cast<size_t>(x) * 4]);
    }
    return out;
}

} // namespace cv::render
