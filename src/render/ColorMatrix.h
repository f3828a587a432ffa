// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/StampParams.h"

#include <QImage>
#include <array>

namespace cv::render {

// A 5 by 5 colour matrix m[row][column]. A pixel is the row vector
// (r, g, b, a, 1) with components in 0..1, multiplied by the matrix; the
// results are clamped to 0..1.
using ColorMatrix = std::array<std::array<float, 5>, 5>;

// The hue rotation, saturation and value transform in the YIQ colour space,
// with the brightness offset on red, green and blue and the opacity factor on
// alpha. The neutral values give the identity up to the three-decimal
// rounding of the coefficients.
ColorMatrix MakeColorMatrix(const PicAdjust& adjust);

// True when every cell is within the coefficients' rounding (0.002) of the
// identity. Such a matrix leaves the 8-bit pixels as they are, and is applied
// as a plain copy so that a neutral adjustment never shifts a colour by one.
bool isIdentity(const ColorMatrix& m);

// Recolours an image in place. The image is converted to straight
// (non-premultiplied) ARGB32 first, because the matrix works on straight
// colour; the result stays in that format.
void applyColorMatrix(QImage& image, const ColorMatrix& m);

} // namespace cv::render
