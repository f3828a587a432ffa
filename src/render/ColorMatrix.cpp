// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/ColorMatrix.h"

#include <algorithm>
#include <cmath>

namespace cv::render {

// Turns the adjustment into matrix cells: u and w are the cosine and sine parts of the hue angle
// (in radians), both scaled by value and saturation. With value 1, saturation 1 and hue 0, u is 1
// and w is 0, so m[0][0] is 0.299 + 0.701 = 1, while m[0][2] is 0.299 - 0.300 = -0.001, a residue
// that isIdentity tolerates.
ColorMatrix MakeColorMatrix(const PicAdjust& adjust) {
    const float v = adjust.PicValue;
    const float u = v * adjust.PicSaturation * std::cos(adjust.PicHue);
    const float w = v * adjust.PicSaturation * std::sin(adjust.PicHue);
    ColorMatrix m{};
    m[0][0] = 0.299f * v + 0.701f * u + 0.168f * w;
    m[1][0] = 0.587f * v - 0.587f * u + 0.330f * w;
    m[2][0] = 0.114f * v - 0.114f * u - 0.497f * w;
    m[0][1] = 0.299f * v - 0.299f * u - 0.328f * w;
    m[1][1] = 0.587f * v + 0.413f * u + 0.035f * w;
    m[2][1] = 0.114f * v - 0.114f * u + 0.292f * w;
    m[0][2] = 0.299f * v - 0.300f * u + 1.250f * w;
    m[1][2] = 0.587f * v - 0.588f * u - 1.050f * w;
    m[2][2] = 0.114f * v + 0.886f * u - 0.203f * w;
    // Row 4 meets the constant 1 of the pixel vector, so brightness is added in 0..1 units,
    // unscaled by value: 0.1 lifts a channel by 25.5 levels.
    m[4][0] = m[4][1] = m[4][2] = adjust.PicBrightness;
    m[3][3] = adjust.PicOpacity;
    m[4][4] = 1;
    return m;
}

bool isIdentity(const ColorMatrix& m) {
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (std::fabs(m[r][c] - (r == c ? 1.0f : 0.0f)) > 0.002f)
                return false;
    return true;
}

void applyColorMatrix(QImage& image, const ColorMatrix& m) {
    // Converted ahead of the identity test, so the caller gets straight ARGB32 even when no pixel
    // changes.
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    if (isIdentity(m))
        return;
    // Per channel, the contribution of each 8-bit input value is looked up
    // instead of multiplied: 4 inputs x 4 outputs x 256 entries.
    float table[4][4][256];
    for (int in = 0; in < 4; ++in)
        for (int out = 0; out < 4; ++out)
            for (int k = 0; k < 256; ++k)
                table[in][out][k] = m[in][out] * (k / 255.0f);
    float bias[4];
    for (int out = 0; out < 4; ++out)
        bias[out] = m[4][out];

    // Clamping comes first because converting a negative float to an unsigned integer is
    // undefined; adding 0.5 then rounds to nearest, so 0.5 becomes 128.
    auto toByte = [](float x) {
        x = std::clamp(x, 0.0f, 1.0f);
        return static_cast<uint32_t>(x * 255.0f + 0.5f);
    };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int in[4] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
            float o[4];
            // All four sums read the saved input channels, so no output feeds into another.
            for (int out = 0; out < 4; ++out)
                o[out] = bias[out] + table[0][out][in[0]] + table[1][out][in[1]] + table[2][out][in[2]] +
                         table[3][out][in[3]];
            line[x] = qRgba(toByte(o[0]), toByte(o[1]), toByte(o[2]), toByte(o[3]));
        }
    }
}

} // namespace cv::render
