// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderFixture.h"

#include "render/ColorMatrix.h"
#include "render/FontFamilies.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

namespace cv::render::test {
namespace {

// The prefix that the fixture's fixed clock gives each expected log line: the day and the hour
// have no leading zero, while month, minutes and seconds take two digits. A change of the
// fixture's clock must be made here too.
const std::string kStamp = "7.03.2019 9:05:41 ==> ";

class Stamp : public RenderFixture {};

// An exact match, so smoothed edge pixels, which mix colours or alpha, do not count as red. The
// tests of the sign therefore probe pixels that lie wholly inside one shape.
bool isRed(QRgb p) { return qAlpha(p) == 255 && qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 0; }
bool isWhite(QRgb p) { return p == 0xFFFFFFFFu; }

// The stale-reading sign on a 200 by 100 stamp: where the centre of its white
// bar lies for every position, and the geometry of position 5 in detail.
TEST_F(Stamp, TheStaleSignSitsWhereItsPositionSays) {
    // The skin is fully transparent, so whatever has alpha in the stamp comes from the sign.
    const std::string skin = writePng("clear.png", plainPicture(200, 100));
    // The values are the stale flag, the disc's diameter in pixels and the position.
    state.ind = {true, 30, 5};
    draw(skin);
    const QImage& img = host.image;
    ASSERT_EQ(img.size(), QSize(200, 100));
    // Disc (85, 67) 30 across, ring 2.5 wide, bar (90, 78.25) 20 by 7.5.
    EXPECT_TRUE(isRed(img.pixel(100, 72)));  // disc above the bar
    EXPECT_TRUE(isRed(img.pixel(100, 77)));  // just above the bar's top edge at 78.25
    EXPECT_TRUE(isWhite(img.pixel(100, 79))); // bar
    EXPECT_TRUE(isWhite(img.pixel(100, 84))); // bar, above its bottom edge at 85.75
    EXPECT_TRUE(isRed(img.pixel(100, 87)));
    // Pixel 90 spans x from 90 to 91 and is the first one wholly inside the bar, while pixel 88
    // ends at 89 and still shows the disc.
    EXPECT_TRUE(isWhite(img.pixel(90, 82)));  // the bar's left end at 90
    EXPECT_TRUE(isRed(img.pixel(88, 82)));
    EXPECT_TRUE(isWhite(img.pixel(109, 82))); // the bar's right end at 110
    EXPECT_TRUE(isRed(img.pixel(111, 82)));
    // A ring 2.5 wide, centred on the disc's edge at x = 85, spans 83.75 to 86.25. Pixel 84 lies
    // wholly within it, and pixel 82, ending at 83, wholly outside.
    EXPECT_TRUE(isWhite(img.pixel(84, 82)));  // the ring around x = 85
    EXPECT_TRUE(isWhite(img.pixel(100, 67))); // the ring around y = 67
    EXPECT_EQ(qAlpha(img.pixel(82, 82)), 0);  // outside
    EXPECT_EQ(qAlpha(img.pixel(100, 64)), 0);
    EXPECT_EQ(qAlpha(img.pixel(100, 99)), 0);

    // Indexed by position: top left, bottom right, top right, bottom left, top middle, bottom
    // middle. A centre next to an edge lies 18 pixels from it: the radius of 15 and a gap of 3, so
    // 200 - 18 = 182 and 100 - 18 = 82.
    const QPoint barCentre[6] = {{18, 18}, {182, 82}, {182, 18}, {18, 82}, {100, 18}, {100, 82}};
    for (int16_t pos = 0; pos < 6; ++pos) {
        state.ind.Pos = pos;
        // An empty file name redraws from the bytes cached by the first drawing, so nothing but
        // the position changes between rounds.
        draw("");
        const QPoint c = barCentre[pos];
        EXPECT_TRUE(isWhite(host.image.pixel(c))) << "position " << pos;
        // The bar reaches 3.75 pixels above its centre, so 6 pixels up is past the bar but well
        // within the disc's radius of 15.
        EXPECT_TRUE(isRed(host.image.pixel(c.x(), c.y() - 6))) << "position " << pos;
        EXPECT_EQ(countPixels(host.image, isRed), countPixels(img, isRed)) << "position " << pos;
    }
}

TEST_F(Stamp, NoSignIsDrawnForAFreshReading) {
    const std::string skin = writePng("clear.png", plainPicture(200, 100));
    // Size and position are the same valid ones as for a stale reading, so the flag alone must
    // keep the sign away.
    state.ind = {false, 30, 5};
    draw(skin);
    EXPECT_EQ(countPixels(host.image, [](QRgb p) { return qAlpha(p) != 0; }), 0);
}

TEST_F(Stamp, ScalingRoundsTheBitmapSizeHalvesToEven) {
    const std::string skin = writePng("p.png", patternPicture(101, 41));
    state.stamp.ScaleOn = true;
    state.stamp.ScaleX = 150;
    state.stamp.ScaleY = 50;
    draw(skin);
    EXPECT_EQ(host.image.size(), QSize(152, 20)); // 151.5 by 20.5
    // The window is asked for the same rounded size as the bitmap. If the two were rounded
    // differently, the picture would not fit its window.
    EXPECT_EQ(host.resizes.back(), QSize(152, 20));
    EXPECT_EQ(host.image.format(), QImage::Format_ARGB32_Premultiplied);
    // The last column is covered by half.
    const int fullAlpha = qAlpha(host.image.pixel(140, 10));
    // The pattern's alpha is soft, so this first makes sure that the row is dense enough for the
    // halved alpha below to mean something.
    EXPECT_GT(fullAlpha, 200);
    // Column 151 spans 151 to 152 but the picture ends at 151.5, so its alpha is about half that
    // of column 150. The wide tolerance is for the pattern, whose own alpha differs from column to
    // column.
    EXPECT_NEAR(qAlpha(host.image.pixel(151, 10)), qAlpha(host.image.pixel(150, 10)) / 2.0, 20);
}

TEST_F(Stamp, WithScalingOffTheStampHasThePicturesOwnSize) {
    const std::string skin = writePng("p.png", patternPicture(101, 41));
    // The percentages stay set and must be ignored while the switch is off.
    state.stamp.ScaleOn = false;
    state.stamp.ScaleX = 150;
    state.stamp.ScaleY = 300;
    draw(skin);
    EXPECT_EQ(host.image.size(), QSize(101, 41));
}

TEST_F(Stamp, TheIdentityAdjustmentLeavesThePicturesPixelsAsTheyWere) {
    const QImage picture = patternPicture(64, 48);
    const std::string skin = writePng("p.png", picture);
    draw(skin);
    // QImage's comparison also looks at the format, so the picture is converted to the stamp's
    // premultiplied format first.
    EXPECT_EQ(host.image, picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST_F(Stamp, ShrinkingAndEnlargingKeepAPlainPicturePlain) {
    const std::string skin = writePng("p.png", plainPicture(50, 30, qRgba(10, 200, 90, 255)));
    state.stamp.ScaleOn = true;
    // 25 and 175 % also give halves to round: 50 by 30 at 25 % is 12.5 by 7.5, which becomes 12 by
    // 8.
    for (float scale : {25.0f, 50.0f, 175.0f, 300.0f}) {
        state.stamp.ScaleX = state.stamp.ScaleY = scale;
        draw(skin);
        const int w = host.image.width();
        const int h = host.image.height();
        EXPECT_EQ(host.image.pixel(w / 2, h / 2), qRgba(10, 200, 90, 255)) << scale;
        // The corner is where a filter reaches past the picture. If it mixed in transparent or
        // black pixels from outside, the colour or the alpha would drop here.
        EXPECT_EQ(host.image.pixel(0, 0), qRgba(10, 200, 90, 255)) << scale;
    }
}

// The expected colour from the cells of the adjustment table, computed here
// in double precision.
QRgb expectedAdjusted(QRgb in, double hue, double sat, double val, double bright, double opacity) {
    // The hue is in radians. It splits the saturation into a cosine and a sine part, while the
    // value scales all three terms. Neutral input gives v = u = 1 and w = 0, so red keeps 0.299 +
    // 0.701 = 1 of itself and takes 0.587 - 0.587 = 0 from green.
    const double v = val, u = val * sat * std::cos(hue), w = val * sat * std::sin(hue);
    const double r = qRed(in) / 255.0, g = qGreen(in) / 255.0, b = qBlue(in) / 255.0, a = qAlpha(in) / 255.0;
    // Clamping comes before the conversion to a byte, so a channel pushed past its range by
    // brightness or hue saturates instead of wrapping round.
    auto c = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    const double nr = r * (0.299 * v + 0.701 * u + 0.168 * w) + g * (0.587 * v - 0.587 * u + 0.330 * w) +
                      b * (0.114 * v - 0.114 * u - 0.497 * w) + bright;
    const double ng = r * (0.299 * v - 0.299 * u - 0.328 * w) + g * (0.587 * v + 0.413 * u + 0.035 * w) +
                      b * (0.114 * v - 0.114 * u + 0.292 * w) + bright;
    const double nb = r * (0.299 * v - 0.300 * u + 1.250 * w) + g * (0.587 * v - 0.588 * u - 1.050 * w) +
                      b * (0.114 * v + 0.886 * u - 0.203 * w) + bright;
    // The matrix works on straight colours and opacity touches alpha alone, so premultiplying has
    // to be the last step. Done earlier, it would leave the added brightness unscaled by alpha.
    return qPremultiply(qRgba(c(nr), c(ng), c(nb), c(a * opacity)));
}

struct AdjustCase {
    const char* name;
    // The initialisers below go in the order hue in radians, saturation, value, brightness,
    // opacity. A transparency of 25 % is thus an opacity of 0.75.
    PicAdjust adjust;
};

// The fixture is already a Test, so the parameter comes from the bare interface. TestWithParam
// would bring in a second Test base.
class Adjusted : public RenderFixture, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(Adjusted, PixelsChangeAsTheMatrixSays) {
    const QImage picture = patternPicture(32, 24);
    const std::string skin = writePng("p.png", picture);
    state.adjust = GetParam().adjust;
    draw(skin);
    const PicAdjust& a = GetParam().adjust;
    int changed = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb want = expectedAdjusted(picture.pixel(x, y), a.PicHue, a.PicSaturation, a.PicValue,
                                               a.PicBrightness, a.PicOpacity);
            // For this format pixel() returns the stored premultiplied value, which is why the
            // expected colour is premultiplied as well.
            const QRgb got = host.image.pixel(x, y);
            ASSERT_NEAR(qRed(got), qRed(want), 1) << x << "," << y;
            ASSERT_NEAR(qGreen(got), qGreen(want), 1) << x << "," << y;
            ASSERT_NEAR(qBlue(got), qBlue(want), 1) << x << "," << y;
            ASSERT_NEAR(qAlpha(got), qAlpha(want), 1) << x << "," << y;
            changed += got != qPremultiply(picture.pixel(x, y)) ? 1 : 0;
        }
    // Guards against a case that proves nothing: the adjustment must visibly alter more than half
    // of the pixels, or an untouched picture might pass within the tolerance.
    EXPECT_GT(changed, picture.width() * picture.height() / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Adjusted,
    ::testing::Values(AdjustCase{"Transparency25", {0, 1, 1, 0, 0.75f}},
                      AdjustCase{"Hue180", {3.1415927f, 1, 1, 0, 1}},
                      AdjustCase{"Hue90HalfSaturationBrighter", {1.5707964f, 0.5f, 1.2f, 0.1f, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorMatrixCells, NeutralValuesGiveTheIdentityAndEveryCellFollowsTheTable) {
    EXPECT_TRUE(isIdentity(MakeColorMatrix({0, 1, 1, 0, 1})));
    const ColorMatrix m = MakeColorMatrix({0, 2, 0.5f, 0.25f, 0.6f});
    // V = 0.5, U = 1, W = 0.
    EXPECT_NEAR(m[0][0], 0.1495 + 0.701, 1e-5);
    // Rows are input channels and columns output channels, so this cell is green's share in blue:
    // 0.587 * 0.5 - 0.588 * 1. Row 4 holds the added brightness, and cell 3,3 the opacity.
    EXPECT_NEAR(m[1][2], 0.2935 - 0.588, 1e-5);
    EXPECT_NEAR(m[4][0], 0.25, 1e-6);
    EXPECT_NEAR(m[4][2], 0.25, 1e-6);
    EXPECT_NEAR(m[3][3], 0.6, 1e-6);
    EXPECT_EQ(m[4][4], 1.0f);
    EXPECT_EQ(m[3][0], 0.0f);
    EXPECT_EQ(m[0][3], 0.0f);
    EXPECT_FALSE(isIdentity(m));
}

// The flag selects the formula. Neither is proportional to the setting: going from 1 to 5 merely
// doubles the pen in the first one, from 1.3333 to 2.6667.
TEST(OutlinePen, WidthFollowsTheTwoFormulas) {
    EXPECT_NEAR(outlinePenWidth(1, false), 1.3333, 1e-4);
    EXPECT_NEAR(outlinePenWidth(1, true), 1.989, 1e-4);
    EXPECT_NEAR(outlinePenWidth(5, false), 2.6667, 1e-4);
    EXPECT_NEAR(outlinePenWidth(5, true), 5.7002, 1e-4);
}

// Looser than isRed on purpose: smoothed glyph edges above half strength count as ink, so that the
// bounding box follows the visible shape.
bool isTextRed(QRgb p) { return qRed(p) > 128 && qGreen(p) < 64 && qAlpha(p) > 128; }

TEST_F(Stamp, TextWithNoOffsetIsCentredOnTheStamp) {
    const std::string skin = writePng("clear.png", plainPicture(200, 100));
    state.stamp.FontSize = 40;
    draw(skin, "+12°");
    const QRect ink = inkBox(host.image, isTextRed);
    ASSERT_FALSE(ink.isEmpty());
    // Computed in floating point because QRect::center() rounds to whole pixels.
    const double inkCentreX = ink.left() + ink.width() / 2.0;
    EXPECT_NEAR(inkCentreX, 100, 3);

    // The measured box, placed at the centre, holds the ink.
    const QSizeF box = measureStampText(*resolveFontFamily("Arial"), state.stamp);
    const QRectF placed((200 - box.width()) / 2, (100 - box.height()) / 2, box.width(), box.height());
    // One pixel of slack on each side allows for edges smoothed into the neighbouring pixel.
    EXPECT_TRUE(placed.adjusted(-1, -1, 1, 1).contains(QRectF(ink))) << placed.x() << " " << placed.y();
    EXPECT_NEAR(placed.center().y(), 50, 0.01);
}

TEST_F(Stamp, ARedrawDrawsTheTextItIsGivenWhateverTheLastDrawingWas) {
    const std::string skin = writePng("clear.png", plainPicture(200, 100));
    state.stamp.FontSize = 40;
    // Outline and shadow are on so that each pass of the text drawing takes part in the
    // comparisons, and a stale result kept from any of them would show.
    state.stamp.LineOn = state.stamp.ShadowOn = true;
    state.stamp.LineWidth = 2;
    state.stamp.ShadowAlpha = 140;
    state.stamp.ShadowX = 2;
    state.stamp.ShadowY = -2;
    draw(skin, "+7°");
    const QImage seven = host.image;
    draw("", "+7°");
    EXPECT_EQ(host.image, seven) << "the same text again gives the same stamp";
    draw("", "+8°");
    const QImage eight = host.image;
    EXPECT_NE(eight, seven);
    state.stamp.FontSize = 30;
    draw("", "+8°");
    EXPECT_NE(host.image, eight) << "a new size is drawn anew";

    // A renderer that never drew before draws the same pixels.
    state.stamp.FontSize = 40;
    StampRenderer fresh(state, gdip, host, host);
    // A new renderer has no cached skin, and an empty file name would draw nothing. It is given
    // the bytes and shares the host, so its drawing replaces host.image.
    fresh.PicBytes = renderer.PicBytes;
    fresh.DrawStrOnFilePic("", "+8°");
    EXPECT_EQ(host.image, eight);
}

TEST_F(Stamp, TextOffsetsAreScaledButTheShadowOffsetIsNot) {
    const std::string skin = writePng("clear.png", plainPicture(200, 100));
    state.stamp.ScaleOn = true;
    state.stamp.ScaleX = 150;
    state.stamp.ScaleY = 50;
    state.stamp.FontSize = 30;
    draw(skin, "+5°");
    const QRect still = inkBox(host.image, isTextRed);

    state.stamp.TextX = 10;
    state.stamp.TextY = 8;
    draw("", "+5°");
    const QRect moved = inkBox(host.image, isTextRed);
    // The offset follows the scale of each axis: 10 at 150 % is 15 to the right, and 8 at 50 % is
    // 4. A positive TextY moves the text up, hence the minus.
    EXPECT_EQ(moved.topLeft() - still.topLeft(), QPoint(15, -4));
    EXPECT_EQ(moved.size(), still.size()); // the font size is not scaled

    // The shadow alone: filled in the shadow colour, shifted right and up by
    // its own unscaled offset; the main pass draws nothing without fill.
    state.stamp.TextFill = false;
    state.stamp.ShadowOn = true;
    state.stamp.ShadowColor = 0x0000FF;
    state.stamp.ShadowAlpha = 255;
    state.stamp.ShadowX = 3;
    state.stamp.ShadowY = 2;
    draw("", "+5°");
    EXPECT_EQ(countPixels(host.image, isTextRed), 0);
    const QRect shadow = inkBox(host.image, [](QRgb p) { return qBlue(p) > 128 && qAlpha(p) > 128; });
    // Measured from the moved text, because the shadow takes the text's offset as well as its own.
    // Had its own been scaled too, it would be 4.5 and -1 here.
    EXPECT_EQ(shadow.topLeft() - moved.topLeft(), QPoint(3, -2));
}

TEST_F(Stamp, AShadowIsDrawnWithItsOwnAlpha) {
    const std::string skin = writePng("clear.png", plainPicture(200, 100));
    state.stamp.FontSize = 60;
    state.stamp.TextFill = false;
    state.stamp.ShadowOn = true;
    state.stamp.ShadowColor = 0x00FF00;
    state.stamp.ShadowAlpha = 128;
    draw(skin, "8");
    // In a premultiplied pixel a fully covered pure green at alpha 128 stores 128 in green as
    // well.
    const int solid = countPixels(host.image, [](QRgb p) { return qAlpha(p) == 128 && qGreen(p) == 128; });
    EXPECT_GT(solid, 100);
    // Shadow painted over itself would add up to an alpha of about 192, so this also shows that it
    // is laid down once. The limit leaves one step for rounding.
    EXPECT_EQ(countPixels(host.image, [](QRgb p) { return qAlpha(p) > 129; }), 0);
}

TEST_F(Stamp, AnOutlineBehindTheFillIsCoveredByIt) {
    const std::string skin = writePng("clear.png", plainPicture(200, 100));
    state.stamp.FontSize = 60;
    state.stamp.LineColor = 0x00FF00;
    state.stamp.LineWidth = 5;
    auto pureFill = [](QRgb p) { return p == 0xFFFF0000u; };
    auto pureLine = [](QRgb p) { return p == 0xFF00FF00u; };

    // The count without an outline is the baseline for both placements below.
    state.stamp.LineOn = false;
    draw(skin, "80");
    const int fillOnly = countPixels(host.image, pureFill);

    state.stamp.LineOn = true;
    state.stamp.LineBehind = true;
    draw("", "80");
    EXPECT_NEAR(countPixels(host.image, pureFill), fillOnly, fillOnly * 0.03);
    EXPECT_GT(countPixels(host.image, pureLine), 200);

    state.stamp.LineBehind = false;
    draw("", "80");
    // The outline is centred on the glyph's edge, so drawn last its inner half eats into the
    // strokes.
    EXPECT_LT(countPixels(host.image, pureFill), fillOnly * 0.8);
}

TEST_F(Stamp, TransparencyGivesTheConstantAlpha) {
    const std::string skin = writePng("p.png", patternPicture(20, 10));
    state.Trans = 210;
    state.TransOn = true;
    draw(skin);
    // The window's alpha is the complement of the transparency: 255 - 210 = 45.
    EXPECT_EQ(host.alpha, 45);
    EXPECT_EQ(state.stamp.WinTrans, 210);
    state.TransOn = false;
    draw("");
    EXPECT_EQ(host.alpha, 255);
    // WinTrans holds the transparency in effect, so it drops to 0 with the switch although Trans
    // still says 210.
    EXPECT_EQ(state.stamp.WinTrans, 0);
}

TEST_F(Stamp, TheEntrySetsTheTextAndTheOpaqueAlphas) {
    const std::string skin = writePng("p.png", patternPicture(20, 10));
    draw(skin, "-3 °C");
    EXPECT_EQ(state.stamp.Text, "-3 °C");
    EXPECT_EQ(state.stamp.TextAlpha, 255);
    EXPECT_EQ(state.stamp.LineAlpha, 255);
}

TEST_F(Stamp, DrawTemperReportsAMissingSkinAndChangesNothing) {
    host.skinFile = dir.file("Winter\\gone.png");
    state.stamp.ScaleOn = true;
    // With this set a picture change turns scaling off. A skin that cannot be read must not count
    // as a change, so ScaleOn has to survive.
    state.ScaleAutoOff = true;
    renderer.DrawTemper(true);
    ASSERT_EQ(boxes.size(), 1u);
    // The path as the file system spells it, not as the catalogue does.
    EXPECT_EQ(boxes[0].text, "Файл: " + dir.file("Winter/gone.png") + "\r\nНет доступа!");
    EXPECT_EQ(boxes[0].title, "Ошибка...");
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Critical);
    EXPECT_TRUE(state.stamp.ScaleOn);
    EXPECT_EQ(host.updates, 0);
    // No token means that the refusal came before Gdip was started.
    EXPECT_EQ(gdip.GdipToken, 0u);
}

TEST_F(Stamp, DrawTemperReadsTheSkinOnceAndThenRedrawsFromTheCachedBytes) {
    host.skinFile = writePng("s.png", patternPicture(60, 30));
    state.stamp.ScaleOn = true;
    state.stamp.ScaleX = state.stamp.ScaleY = 200;
    state.ScaleAutoOff = true;
    renderer.DrawTemper(true);
    EXPECT_FALSE(state.stamp.ScaleOn); // switched off by the picture change
    EXPECT_EQ(host.image.size(), QSize(60, 30));
    EXPECT_EQ(state.stamp.Text, "+7°");
    // With the file gone, the second drawing can succeed from the cached bytes alone.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(host.skinFile)));

    host.text = "+8°";
    state.stamp.ScaleOn = true;
    // False means that the skin has not changed, so the automatic switch-off does not apply again
    // and 60 by 30 is drawn at 200 %.
    renderer.DrawTemper(false);
    EXPECT_EQ(host.updates, 2);
    EXPECT_EQ(host.image.size(), QSize(120, 60));
    EXPECT_EQ(state.stamp.Text, "+8°");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Stamp, DrawTemperKeepsScalingWhenAutoOffIsNotSet) {
    host.skinFile = writePng("s.png", patternPicture(60, 30));
    state.stamp.ScaleOn = true;
    state.stamp.ScaleX = state.stamp.ScaleY = 50;
    // ScaleAutoOff is left as the fixture sets it, so even a picture change leaves the scale
    // alone: 60 by 30 at 50 % is 30 by 15.
    renderer.DrawTemper(true);
    EXPECT_TRUE(state.stamp.ScaleOn);
    EXPECT_EQ(host.image.size(), QSize(30, 15));
}

TEST_F(Stamp, ADrawingBeforeAnySkinWasLoadedDoesNothing) {
    draw("");
    EXPECT_EQ(host.updates, 0);
    EXPECT_EQ(gdip.errorWindow(), nullptr);
}

// Files that are refused: each is logged at step 10, the stamp keeps its
// face, and the cached bytes stay those of the last good skin, so that the
// next redraw still shows it.
struct RefusedCase {
    const char* name;
    int32_t status;
    // Puts the bad file at the given path, or leaves the path empty for the case of a file that
    // cannot be opened.
    std::function<void(const std::string& path)> make;
};

class Refused : public RenderFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, ASkinFileIsLoggedAndLeavesTheStampAsItWas) {
    const std::string good = writePng("good.png", patternPicture(40, 20));
    draw(good);
    ASSERT_EQ(host.updates, 1);
    // Copies of the bytes and the face are taken before the refused drawing, so that both can be
    // compared afterwards.
    const std::string goodBytes = renderer.PicBytes;
    const QImage goodFace = host.image;

    const std::string bad = dir.file("bad.png");
    GetParam().make(bad);
    draw(bad);
    EXPECT_EQ(logText(), kStamp + "Error=00-010 (ErrReturn=" + std::to_string(GetParam().status) + ")\r\n");
    EXPECT_EQ(host.updates, 1);
    EXPECT_EQ(renderer.PicBytes, goodBytes);

    // Redrawing from the cache is the real proof: had the bad bytes replaced the good ones, this
    // would fail or show another picture.
    draw("");
    EXPECT_EQ(host.updates, 2);
    EXPECT_EQ(host.image, goodFace);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    ::testing::Values(
        RefusedCase{"Undecodable", InvalidParameter,
                    [](const std::string& p) { cv::test::writeFile(p, std::string("\x89PNG\r\n\x1a\n garbage", 17)); }},
        RefusedCase{"Empty", InvalidParameter, [](const std::string& p) { cv::test::writeFile(p, ""); }},
        RefusedCase{"TooWide", OutOfMemory,
                    [](const std::string& p) {
                        // One pixel too wide but only 2 high, so the side limit refuses it and not
                        // the size of the file or the area.
                        QImage img(kMaxPictureSide + 1, 2, QImage::Format_ARGB32);
                        img.fill(0);
                        img.save(QString::fromStdString(p), "PNG");
                    }},
        RefusedCase{"TooManyBytes", OutOfMemory,
                    [](const std::string& p) {
                        cv::test::writeFile(p, "x");
                        QFile f(QString::fromStdString(p));
                        // Extending the file takes it one byte past the limit without writing the
                        // data. Its content is no picture either, so getting OutOfMemory rather
                        // than InvalidParameter shows that the length is checked before decoding.
                        ASSERT_TRUE(f.resize(kMaxSkinFileBytes + 1));
                    }},
        RefusedCase{"Unreadable", FileNotFound, [](const std::string&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    // In percent, used for both axes. On the 40 by 20 picture 15000 gives 6000 by 3000, or 18
    // million pixels, and 1e6 gives 400000 by 200000, whose product no longer fits in 32 bits.
    float scale;
    int32_t status;
};

class StampSize : public RenderFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StampSize, AStampTooLargeOrEmptyIsRefusedAtStepTwelve) {
    const std::string skin = writePng("p.png", patternPicture(40, 20));
    draw(skin);
    state.stamp.ScaleOn = true;
    state.stamp.ScaleX = state.stamp.ScaleY = GetParam().scale;
    draw("");
    EXPECT_EQ(logText(), kStamp + "Error=00-012 (ErrReturn=" + std::to_string(GetParam().status) + ")\r\n");
    EXPECT_EQ(host.updates, 1);
    // The one resize is that of the good drawing: the size is refused before the window is
    // touched, so window and picture still match.
    EXPECT_EQ(host.resizes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Scales, StampSize,
                         ::testing::Values(SizeCase{"Huge", 1e6f, OutOfMemory},
                                           SizeCase{"AboveThePixelCap", 15000.0f, OutOfMemory},
                                           SizeCase{"Zero", 0.0f, InvalidParameter},
                                           SizeCase{"Negative", -100.0f, InvalidParameter},
                                           SizeCase{"NotANumber", std::nanf(""), InvalidParameter}),
                         [](const auto& info) { return std::string(info.param.name); });

// The image-format plugins mapped into this process.
std::set<std::string> imagePlugins() {
    // The kernel lists each mapped file here, shared libraries included. A library has several
    // mappings, which the set folds into one name.
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> found;
    std::string line;
    while (std::getline(maps, line)) {
        // The searched text is 14 characters long, so skipping 14 from its start leaves the bare
        // file name.
        const auto at = line.find("/imageformats/");
        if (at != std::string::npos)
            found.insert(line.substr(at + 14));
    }
    return found;
}

// A skin is decoded by its own format's decoder alone: a PNG skin loads no
// image plugin (Qt decodes PNG itself), a JPEG skin only the JPEG one.
// (Each test runs in a process of its own, so nothing else loaded them.)
TEST_F(Stamp, ASkinLoadsOnlyTheDecoderOfItsOwnFormat) {
    if (!imagePlugins().empty())
        GTEST_SKIP() << "an earlier test in this process loaded image plugins; run this test alone";
    // Files made beforehand: writing them here would load the writers' plugins.
    draw(CV_RENDER_GOLDEN_DIR "/stamp-100.png", "+7°");
    ASSERT_EQ(host.updates, 1);
    EXPECT_EQ(imagePlugins(), std::set<std::string>{});
    draw(CV_RENDER_GOLDEN_DIR "/skin.jpg", "+7°");
    EXPECT_EQ(host.updates, 2);
    EXPECT_EQ(imagePlugins(), std::set<std::string>{"libqjpeg.so"});
}

// The font files mapped into this process.
std::set<std::string> fontFaces() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> found;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.rfind('/');
        // Lines without a path have no slash, and the suffix test keeps fonts apart from the other
        // mapped files.
        if (slash != std::string::npos && (line.ends_with(".ttf") || line.ends_with(".otf") || line.ends_with(".pfb")))
            found.insert(line.substr(slash + 1));
    }
    return found;
}

// The font look-up asks for the one family the stamp draws with: drawing in
// bold "Arial" maps the one face drawn, not the configuration's default or
// the regular face as well.
TEST_F(Stamp, TheTextMapsOnlyTheFaceItIsDrawnWith) {
    if (!fontFaces().empty())
        GTEST_SKIP() << "an earlier test in this process mapped fonts; run this test alone";
    state.stamp.FontBold = true;
    draw(CV_RENDER_GOLDEN_DIR "/stamp-100.png", "+7°");
    ASSERT_EQ(host.updates, 1);
    // The configuration answers "Arial" with Liberation Sans, so the test needs that family
    // installed. Comparing the whole set also catches an additional face.
    EXPECT_EQ(fontFaces(), std::set<std::string>{"LiberationSans-Bold.ttf"});
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(roundHalfEven(151.5f), 152);
    EXPECT_EQ(roundHalfEven(20.5f), 20);
    EXPECT_EQ(roundHalfEven(2.4f), 2);
    EXPECT_EQ(roundHalfEven(2.6f), 3);
}

TEST(FontFamily, NamesCountAsPresentByTheirFamilyOrTheConfigurationsStandIn) {
    ASSERT_TRUE(resolveFontFamily("liberation sans").has_value());
    // The look-up ignores case and returns the family's own spelling, not the one asked for.
    EXPECT_EQ(*resolveFontFamily("liberation sans"), QStringLiteral("Liberation Sans"));
    const auto arial = resolveFontFamily("Arial");
    ASSERT_TRUE(arial.has_value());
    EXPECT_TRUE(arial->startsWith(QStringLiteral("Liberation Sans")));
    EXPECT_FALSE(resolveFontFamily("No Such Family Calorvane").has_value());
    EXPECT_FALSE(resolveFontFamily("").has_value());
}

} // namespace
} // namespace cv::render::test

namespace cv::render::test {
namespace {

bool isBlue(QRgb p) { return qBlue(p) > 128 && qRed(p) < 64 && qAlpha(p) > 128; }

struct ShadowCase {
    const char* name;
    float shadowX;
    float shadowY;
    float textX;
};

class ShadowPlace : public RenderFixture, public ::testing::WithParamInterface<ShadowCase> {};

// The shadow (blue, drawn first) sticks out of the main text (red) by its
// offset on the side it moves to, whether the offset is whole or not, and is
// whole even where the main text runs off the stamp.
TEST_P(ShadowPlace, TheShadowLiesItsOffsetAwayFromTheText) {
    const std::string skin = writePng("clear.png", plainPicture(200, 100));
    state.stamp.FontSize = 30;
    draw(skin, "+5°");
    // The text's place is measured without shadow or offset, since later the two colours overlap
    // and the text may be cut off.
    const QRect alone = inkBox(host.image, isTextRed);
    ASSERT_FALSE(alone.isEmpty());

    const ShadowCase& c = GetParam();
    state.stamp.TextX = c.textX;
    state.stamp.ShadowOn = true;
    state.stamp.ShadowColor = 0x0000FF;
    state.stamp.ShadowAlpha = 255;
    state.stamp.ShadowX = c.shadowX;
    state.stamp.ShadowY = c.shadowY;
    draw("", "+5°");
    // Calculated rather than measured: with an offset of 90 the text runs off the stamp, and its
    // visible ink would be narrower than the text.
    const QRect text = alone.translated(static_cast<int>(c.textX), 0);
    const QRect shadow = inkBox(host.image, isBlue);
    // The stamp is 200 wide, so a shadow moved further than that has no pixel left on it.
    if (std::fabs(c.shadowX) > 200) {
        EXPECT_TRUE(shadow.isEmpty());
        return;
    }
    ASSERT_FALSE(shadow.isEmpty());
    // The red text covers the shadow where they overlap, so the edge compared is the one on the
    // side the shadow moves to.
    if (c.shadowX >= 0)
        EXPECT_NEAR(shadow.right(), text.right() + c.shadowX, 1);
    else
        EXPECT_NEAR(shadow.left(), text.left() + c.shadowX, 1);
    // A positive ShadowY moves the shadow up, towards smaller rows: with 2 its top is two rows
    // above the text's.
    EXPECT_NEAR(shadow.top(), text.top() - c.shadowY, 1);
    // A shadow made from the already clipped text would be narrower than the whole text, as in the
    // case with offsets 90 and -60.
    EXPECT_NEAR(shadow.width(), alone.width(), 1);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ShadowPlace,
                         ::testing::Values(ShadowCase{"Whole", 3, 2, 0}, ShadowCase{"Fractional", 2.5f, -1.5f, 0},
                                           ShadowCase{"Left", -4, 0, 0},
                                           ShadowCase{"BackOntoTheStampFromATextRunningOff", -60, 0, 90},
                                           ShadowCase{"FurtherThanTheStampIsWide", 250, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace cv::render::test
