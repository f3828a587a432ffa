// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace cv::render {

// Draws a picture, scaled with a bicubic filter, into the rectangle (0, 0,
// drawW, drawH) of out, a premultiplied ARGB32 image whose every pixel is
// written (transparent outside the rectangle).
//
// The filter is the cubic convolution kernel with a = -0.5, widened by the
// shrink factor when the picture gets smaller, so that a reduced skin is
// averaged rather than sampled. Edges repeat the outermost pixels. A column or
// row that the rectangle covers only in part (drawW 151.5 on a 152-pixel image)
// gets the covered fraction of its alpha. At scale 1 the pixels are copied
// unchanged. The work is linear in the number of output pixels.
void scaleBicubic(const QImage& picture, float drawW, float drawH, QImage& out);

} // namespace cv::render
