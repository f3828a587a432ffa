// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReferenceScale.h"
#include "RenderFixture.h"

#include "render/BicubicScale.h"
#include "support/ProcStatus.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace cv::render::test {
namespace {
using cv::test::statusKb;

struct ScaleCase {
    const char* name;
    int srcW, srcH;
    float drawW, drawH;
};

class Scaler : public ::testing::TestWithParam<ScaleCase> {};

struct Pictures : RenderFixture {
    using RenderFixture::patternPicture;
};

// The scaler in use against the first one: every channel of every pixel
// within one step, over enlarging, shrinking, mixed axes, partly covered
// edge columns and rows, and pictures a pixel thin.
TEST_P(Scaler, GivesThePixelsOfTheFirstScalerWithinOneStep) {
    const ScaleCase& c = GetParam();
    const QImage picture =
        Pictures::patternPicture(c.srcW, c.srcH).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize out(std::max(1, roundHalfEven(c.drawW)), std::max(1, roundHalfEven(c.drawH)));
    QImage want(out, QImage::Format_ARGB32_Premultiplied);
    QImage got(out, QImage::Format_ARGB32_Premultiplied);
    got.fill(0x12345678); // every pixel must be written
    referenceScaleBicubic(picture, c.drawW, c.drawH, want);
    scaleBicubic(picture, c.drawW, c.drawH, got);
    int worst = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb a = want.pixel(x, y), b = got.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            ASSERT_LE(qRed(b), qAlpha(b)) << x << "," << y; // still premultiplied
        }
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, Scaler,
                         ::testing::Values(ScaleCase{"Triple", 200, 100, 600, 300},
                                           ScaleCase{"WiderAndFlatterWithHalfCoveredEdges", 101, 41, 151.5f, 20.5f},
                                           ScaleCase{"Quarter", 200, 100, 50, 25},
                                           ScaleCase{"TripleByQuarter", 160, 160, 480, 40},
                                           ScaleCase{"QuarterByTriple", 160, 160, 40, 480},
                                           ScaleCase{"OnePercent", 400, 300, 4, 3},
                                           ScaleCase{"OnePixelPicture", 1, 1, 7, 5},
                                           ScaleCase{"OneColumnPicture", 1, 30, 3, 10},
                                           ScaleCase{"DoubleForTheScreen", 67, 33, 134, 66}),
                         [](const auto& info) { return std::string(info.param.name); });


// The largest picture allowed at 300 % by 25 %: a 12288 by 1024 stamp. What
// one scaling takes on top of the picture and the stamp stays a fraction of
// them (the first scaler kept the picture's height times the stamp's width
// in floats, over 800 MB).
TEST(ScalerMemory, TheLargestPictureAtTheSlidersExtremesTakesLittleBesidesItsInputAndOutput) {
    QImage picture(kMaxPictureSide, kMaxPictureSide, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(picture.scanLine(y)), picture.width(), 0xff000000u | (y * 61u));
    QImage out(3 * kMaxPictureSide, kMaxPictureSide / 4, QImage::Format_ARGB32_Premultiplied);
    out.fill(0);
    const int64_t bytes = picture.sizeInBytes() + out.sizeInBytes();
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const int64_t before = statusKb("VmRSS");
    ASSERT_GT(before, 0);
    scaleBicubic(picture, static_cast<float>(out.width()), static_cast<float>(out.height()), out);
    const int64_t extra = (statusKb("VmHWM") - before) * 1024;
    EXPECT_LT(extra, bytes / 8) << "peak over the picture and the stamp: " << extra / (1024 * 1024) << " MB";
    EXPECT_EQ(qAlpha(out.pixel(out.width() / 2, out.height() / 2)), 255);
}

} // namespace
} // namespace cv::render::test
