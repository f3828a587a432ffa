// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderFixture.h"

#include <QDir>
#include <algorithm>
#include <cstdlib>

namespace cv::render::test {
namespace {

// The shipped look on a skin with soft edges: bold text, outline behind the
// fill, a half-transparent shadow and the stale sign.
class DeviceRatio : public RenderFixture {
protected:
    DeviceRatio() {
        StampParams& p = state.stamp;
        p.FontSize = 40;
        p.FontBold = true;
        p.TextColor = 0xFFFFFF;
        p.LineOn = p.LineBehind = p.ShadowOn = true;
        p.LineWidth = 2;
        p.LineColor = 0x191919;
        p.ShadowAlpha = 140;
        p.ShadowX = 2;
        p.ShadowY = -2;
        state.ind = {true, 23, 1};
        skin = writePng("skin.png", patternPicture(120, 60));
    }
    std::string skin;
};

QString goldenPath(const char* name) { return QStringLiteral(CV_RENDER_GOLDEN_DIR "/") + QString::fromLatin1(name); }

int worstChannel(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// The stamps as the renderer drew them before it knew of device pixel ratios
// (kept beside this test): at ratio 1 the unscaled stamp is the same bitmap,
// and the scaled one differs only by the scaler's rounding.
TEST_F(DeviceRatio, AtRatioOneTheStampIsTheBitmapItWasBefore) {
    struct Case {
        const char* golden;
        bool scaleOn;
        float sx, sy;
        int tolerance;
    };
    for (const Case& c : {Case{"stamp-100.png", false, 100, 100, 0}, Case{"stamp-150x75.png", true, 150, 75, 1}}) {
        state.stamp.ScaleOn = c.scaleOn;
        state.stamp.ScaleX = c.sx;
        state.stamp.ScaleY = c.sy;
        draw(skin, "+7°");
        ASSERT_EQ(host.image.devicePixelRatio(), 1.0);
        if (std::getenv("CV_WRITE_GOLDEN"))
            host.image.save(QString::fromStdString(std::getenv("CV_WRITE_GOLDEN")) + "/" + c.golden, "PNG");
        const QImage golden =
            QImage(goldenPath(c.golden)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(golden.isNull()) << c.golden;
        ASSERT_EQ(host.image.size(), golden.size()) << c.golden;
        if (c.tolerance == 0) {
            EXPECT_EQ(host.image, golden) << c.golden;
        }
        EXPECT_LE(worstChannel(host.image, golden), c.tolerance) << c.golden;
    }
}

bool inked(QRgb p) { return qAlpha(p) > 0 && qRed(p) > 128; } // the white text body

// At ratio 2 the face has four times the pixels, carries its ratio, and the
// text is drawn at that resolution: smoothed edges and no blocks of four
// equal pixels that a doubled 1x face would show.
TEST_F(DeviceRatio, AtRatioTwoTheFaceHasFourTimesThePixelsAndSharpText) {
    state.stamp.ScaleOn = true;
    state.stamp.ScaleX = state.stamp.ScaleY = 150;
    draw(skin, "+7°");
    const QImage one = host.image;
    const QRect inkOne = inkBox(one, inked);

    host.ratio = 2;
    draw("", "+7°");
    const QImage& two = host.image;
    EXPECT_TRUE(two.isDetached()) << "the renderer keeps no copy of the face it handed over";
    EXPECT_EQ(host.resizes.back(), QSize(180, 90)); // the logical size stays
    ASSERT_EQ(two.size(), QSize(360, 180));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_EQ(two.deviceIndependentSize(), QSizeF(180, 90));

    // The text lies where the 1x text lies, twice as far and twice as large.
    const QRect inkTwo = inkBox(two, inked);
    ASSERT_FALSE(inkOne.isEmpty());
    EXPECT_NEAR(inkTwo.left(), 2 * inkOne.left(), 2);
    EXPECT_NEAR(inkTwo.top(), 2 * inkOne.top(), 2);
    EXPECT_NEAR(inkTwo.width(), 2 * inkOne.width(), 3);
    EXPECT_NEAR(inkTwo.height(), 2 * inkOne.height(), 3);

    // Over the text, the aligned blocks of 2 by 2 pixels: a doubled 1x face
    // has every one of them uniform.
    int blocks = 0, uniform = 0;
    for (int y = inkTwo.top() & ~1; y + 1 <= inkTwo.bottom(); y += 2)
        for (int x = inkTwo.left() & ~1; x + 1 <= inkTwo.right(); x += 2) {
            const QRgb p = two.pixel(x, y);
            if (!inked(p) && !inked(two.pixel(x + 1, y + 1)))
                continue;
            ++blocks;
            uniform += p == two.pixel(x + 1, y) && p == two.pixel(x, y + 1) && p == two.pixel(x + 1, y + 1);
        }
    ASSERT_GT(blocks, 100);
    EXPECT_LT(uniform, blocks * 9 / 10) << uniform << " of " << blocks << " blocks are uniform";
    // Intermediate values along the text's edges, between the body and the outline.
    const int edge = countPixels(two.copy(inkTwo), [](QRgb p) { return qRed(p) > 40 && qRed(p) < 215; });
    EXPECT_GT(edge, 2 * countPixels(one.copy(inkOne), [](QRgb p) { return qRed(p) > 40 && qRed(p) < 215; }));

    // The stale sign keeps its logical place and size: on a clear skin, its
    // disc twice as far from the corner and twice as large.
    const auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 40 && qAlpha(p) == 255; };
    const std::string clear = writePng("clear.png", plainPicture(120, 60));
    host.ratio = 1;
    draw(clear, "");
    const QRect signOne = inkBox(host.image, red);
    host.ratio = 2;
    draw("", "");
    const QRect signTwo = inkBox(host.image, red);
    ASSERT_FALSE(signOne.isEmpty());
    EXPECT_NEAR(signTwo.left(), 2 * signOne.left(), 2);
    EXPECT_NEAR(signTwo.right(), 2 * signOne.right() + 1, 2);
    EXPECT_NEAR(signTwo.top(), 2 * signOne.top(), 2);
    EXPECT_NEAR(signTwo.bottom(), 2 * signOne.bottom() + 1, 2);
}

// A face that would pass the bitmap cap at the screen's ratio is drawn at
// ratio 1 rather than refused, as long as the stamp itself is within it.
TEST_F(DeviceRatio, AFaceThatWouldPassTheCapAtTheRatioIsDrawnAtRatioOne) {
    state.stamp.ScaleOn = true;
    state.stamp.ScaleX = state.stamp.ScaleY = 3000; // 3600 by 1800
    host.ratio = 2;
    draw(skin, "+7°");
    ASSERT_EQ(host.updates, 1);
    EXPECT_EQ(host.image.size(), QSize(3600, 1800));
    EXPECT_EQ(host.image.devicePixelRatio(), 1.0);
    EXPECT_EQ(logText(), "");
}

} // namespace
} // namespace cv::render::test
