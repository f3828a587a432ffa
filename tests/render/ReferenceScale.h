// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace cv::render::test {

// The first bicubic scaler, kept as the measure of the one in use: the same
// kernel and edge rules in plain float code, horizontal pass first over a
// buffer of the picture's height times the output's width. The scaler in use
// must give the same pixels within one step per channel.
void referenceScaleBicubic(const QImage& picture, float drawW, float drawH, QImage& out);

} // namespace cv::render::test
