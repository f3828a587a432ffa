// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/TrayDigits.h"
#include "render/TrayIcon.h"

#include <QPainter>
#include <cmath>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>
#include <stdexcept>

namespace cv::render::test {
namespace {

// Checks the tray icon from reading to click: the digit text, its drawing on a 16 by 16 canvas,
// the colour-keyed conversion, the tray record with its tip, and the dispatch of mouse messages.
// The drawing tests share a fixture whose tray record is added first; DrawTrayDigits then leaves
// its picture in the canvas and an icon in the tray, so both can be examined. Tests of the record
// and the dispatcher build their own objects and call them directly.
struct TextCase {
    const char* name;
    double t;
    bool bold;
    const char* text;
};

class TrayText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TrayText, DigitsCarryNoSignAndTheDegreeGoesWhenBoldDigitsAreLong) {
    EXPECT_EQ(TrayDigitText(GetParam().t, GetParam().bold), GetParam().text);
}

// GoogleTest accepts only unique alphanumeric names for the cases, hence spellings such as
// MinusPoint4.
INSTANTIATE_TEST_SUITE_P(Readings, TrayText,
                         ::testing::Values(TextCase{"MinusPoint4", -0.4, false, " 0°"},
                                           TextCase{"MinusPoint4Bold", -0.4, true, " 0°"},
                                           TextCase{"NinePoint5", 9.5, false, "10°"},
                                           TextCase{"NinePoint5Bold", 9.5, true, "10"},
                                           TextCase{"Hundred", 100, false, "100°"},
                                           TextCase{"HundredBold", 100, true, "100"},
                                           TextCase{"FivePoint4", 5.4, false, " 5°"},
                                           TextCase{"MinusTwelvePoint5Bold", -12.5, true, "13"},
                                           TextCase{"TwoPoint5", 2.5, false, " 3°"},
                                           TextCase{"Zero", 0, false, " 0°"},
                                           TextCase{"NotANumber", std::nan(""), false, " ?"}),
                         [](const auto& info) { return std::string(info.param.name); });

QIcon programIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::darkGreen);
    return QIcon(pm);
}

class TrayDigitsIcon : public ::testing::Test {
protected:
    TraySettings settings;
    TrayCanvas canvas;
    TrayIcon tray;
    // Kept for the whole test because copies of a QIcon share a cacheKey, while a second
    // programIcon() call would produce a different one.
    QIcon program = programIcon();

    // State -1 adds the record and 0 removes it; other values do neither.
    void SetUp() override { tray.TrayIconShow(-1, program, "", 1); }
    // Counts fully transparent pixels only; one with partial alpha is not included.
    int seeThrough() const {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                n += qAlpha(canvas.Picture.pixel(x, y)) == 0 ? 1 : 0;
        return n;
    }
    // The alpha is forced to opaque before comparing, so a see-through pixel holding the same RGB
    // does not count.
    int ofColour(QRgb rgb) const {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                n += canvas.Picture.pixel(x, y) == (rgb | 0xFF000000u) ? 1 : 0;
        return n;
    }
};

TEST_F(TrayDigitsIcon, ANegativeReadingUsesTheNegativeColoursOnASeeThroughBackground) {
    // -0.4 is shown as " 0°", yet it takes the negative colours: the choice follows the reading
    // itself, not the rounded digits.
    DrawTrayDigits(-0.4, settings, canvas, tray, program);
    EXPECT_EQ(canvas.ForeColor, settings.TrCol[2]);
    EXPECT_EQ(canvas.BackColor, settings.TrCol[3]);
    ASSERT_EQ(canvas.Picture.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(canvas.Picture.pixel(15, 15)), 0); // background, keyed by pixel (0, 0)
    EXPECT_EQ(qAlpha(canvas.Picture.pixel(0, 0)), 0);
    EXPECT_GT(ofColour(qRgb(0, 0, 255)), 5);          // blue digits (0xFF0000 in BGR)
    EXPECT_EQ(ofColour(qRgb(255, 255, 0)), 0);
    // The tray gets the picture with a white halo, not the bare canvas. Image equality also
    // depends on the pixel format, hence the conversion.
    EXPECT_EQ(tray.icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              WithTrayHalo(canvas.Picture, qRgb(255, 255, 255)));
}

TEST_F(TrayDigitsIcon, AnOpaqueBackgroundKeepsItsColour) {
    settings.TrTrans = false;
    DrawTrayDigits(9.5, settings, canvas, tray, program);
    // Colours here keep red in the low byte, so 255 is pure red and matches the qRgb(255, 0, 0)
    // count below.
    EXPECT_EQ(canvas.ForeColor, 255);
    EXPECT_EQ(seeThrough(), 0);
    EXPECT_GT(ofColour(qRgb(0, 255, 255)), 100); // cyan background
    EXPECT_GT(ofColour(qRgb(255, 0, 0)), 5);      // red digits
}

TEST_F(TrayDigitsIcon, BlackDigitsAreSeeThroughWhenTheBackgroundIsOpaque) {
    settings.TrTrans = false;
    // With an opaque background the key is black, so digits of colour 0 are cut out of the icon.
    settings.TrCol[0] = 0;
    DrawTrayDigits(5, settings, canvas, tray, program);
    EXPECT_GT(seeThrough(), 5);
    // 256 is 16 times 16: each pixel is either see-through or pure cyan, which leaves no room for
    // blended edges around the digits.
    EXPECT_EQ(seeThrough() + ofColour(qRgb(0, 255, 255)), 256);
}

TEST_F(TrayDigitsIcon, BoldDigitsAreHeavierAndLongTextIsCutAtSixteenPixels) {
    DrawTrayDigits(100, settings, canvas, tray, program);
    // The background is see-through by default, so the pixels left over are the ink of the digits.
    const int regular = 256 - seeThrough();
    settings.TrBold = true;
    DrawTrayDigits(100, settings, canvas, tray, program);
    EXPECT_TRUE(canvas.FontBold);
    // Bold drops the degree sign from "100°", so the larger count comes from thicker strokes and
    // not from more characters.
    EXPECT_GT(256 - seeThrough(), regular);
    EXPECT_EQ(canvas.Picture.size(), QSize(16, 16));
}

TEST_F(TrayDigitsIcon, TheClassicViewShowsTheProgramIconAndSwitchingBackRedrawsTheDigits) {
    settings.TrCif = false;
    DrawTrayDigits(12, settings, canvas, tray, program);
    // Equal cache keys mean the tray holds the program icon itself, not a redrawn copy.
    EXPECT_EQ(tray.icon().cacheKey(), program.cacheKey());
    EXPECT_TRUE(canvas.Picture.isNull());
    EXPECT_EQ(tray.id(), 1);

    settings.TrCif = true;
    DrawTrayDigits(12, settings, canvas, tray, program);
    EXPECT_NE(tray.icon().cacheKey(), program.cacheKey());
    EXPECT_FALSE(canvas.Picture.isNull());
}

TEST(IconFromSurface, TheKeyColourBecomesSeeThroughAndEverythingElseStays) {
    QImage src(20, 20, QImage::Format_RGB32);
    src.fill(qRgb(10, 20, 30));
    src.setPixel(3, 4, qRgb(0, 0, 0));
    src.setPixel(5, 5, qRgb(200, 100, 50));
    // A key of -1 takes the colour of pixel (0, 0). The 20 by 20 source is cropped rather than
    // scaled, so the marked pixels keep their coordinates.
    const QImage keyedByCorner = IconFromDC(src, 16, 16, -1);
    EXPECT_EQ(keyedByCorner.size(), QSize(16, 16));
    // A keyed pixel becomes 0 as a whole: its RGB is cleared along with its alpha.
    EXPECT_EQ(keyedByCorner.pixel(0, 0), 0u);
    EXPECT_EQ(keyedByCorner.pixel(3, 4), qRgba(0, 0, 0, 255));
    EXPECT_EQ(keyedByCorner.pixel(5, 5), qRgba(200, 100, 50, 255));
    const QImage keyedByBlack = IconFromDC(src, 16, 16, 0);
    EXPECT_EQ(keyedByBlack.pixel(3, 4), 0u);
    EXPECT_EQ(keyedByBlack.pixel(0, 0), qRgba(10, 20, 30, 255));
    // Keys are in the 0xBBGGRR order.
    const QImage keyedByBgr = IconFromDC(src, 16, 16, 0x3264C8);
    // 0x3264C8 splits into blue 0x32 = 50, green 0x64 = 100 and red 0xC8 = 200, the colour set at
    // (5, 5).
    EXPECT_EQ(keyedByBgr.pixel(5, 5), 0u);
}

TEST(TrayRecord, WithoutATrayHostTheIconIsBuiltButNotShownAndTheTipStaysReadable) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // the offscreen platform has none
    TrayIcon tray;
    tray.TrayIconShow(-1, programIcon(), "", 1);
    EXPECT_TRUE(tray.isAdded());
    EXPECT_FALSE(tray.isShown());
    ASSERT_NE(tray.systemTrayIcon(), nullptr);
    tray.TrayTipSet("+6.5 °C\r\n7.05.2018 в 14:05", 1);
    EXPECT_EQ(tray.tip(), "+6.5 °C\r\n7.05.2018 в 14:05");
    // The record keeps the carriage return, while the Qt tooltip receives a bare line feed.
    EXPECT_EQ(tray.systemTrayIcon()->toolTip(), QStringLiteral("+6.5 °C\n7.05.2018 в 14:05"));
    tray.TrayIconShow(5, QIcon(), "", 1); // neither add nor delete
    EXPECT_TRUE(tray.isAdded());
    tray.TrayIconShow(0, QIcon(), "", 1);
    EXPECT_FALSE(tray.isAdded());
}

TEST(TrayRecord, ALongTipIsCutToSixtyThreeCharacters) {
    TrayIcon tray;
    tray.TrayIconShow(-1, programIcon(), "", 1);
    std::string tip;
    // Each letter takes two bytes in UTF-8, so 70 of them make 140 bytes. The limit counts
    // characters: 63 letters, or 126 bytes, must survive without one being split.
    for (int i = 0; i < 70; ++i)
        tip += "ж";
    tray.TrayTipSet(tip);
    EXPECT_EQ(QString::fromStdString(tray.tip()).size(), 63);
    tray.TrayTipSet("short");
    EXPECT_EQ(tray.tip(), "short");
}

TEST(TrayRecord, TheIconsClicksArriveAsMouseMessages) {
    TrayIcon tray;
    tray.TrayIconShow(-1, programIcon(), "", 1);
    std::vector<int> got;
    tray.onMouseMessage = [&](int m) { got.push_back(m); };
    // The signals are emitted by hand, and the handler must run before emit returns because the
    // list is checked straight afterwards.
    emit tray.systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
    emit tray.systemTrayIcon()->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(got, (std::vector<int>{kMsgLeftButtonDown, kMsgRightButtonUp}));
}

TEST(TrayCallbackDispatch, LeftPressTogglesRightReleaseOpensTheMenuAndOthersDoNothing) {
    TrayCallbackHandler h;
    int shows = 0, menus = 0;
    h.mnuShow_Click = [&] { ++shows; };
    h.SetMenu = [&] { ++menus; };
    // The message arrives as a scaled x coordinate: 0x201 is 513, times 15 gives 7695, and
    // messageFromX must recover 513 from it.
    h.TrayCallback(TrayCallbackHandler::messageFromX(0x201 * 15, 15));
    h.TrayCallback(kMsgRightButtonUp);
    h.TrayCallback(0x200); // a plain mouse move
    h.TrayCallback(kMsgLeftButtonDblClk);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(menus, 1);
}

TEST(TrayCallbackDispatch, AClickArrivingWhileAnActionRunsIsIgnored) {
    TrayCallbackHandler h;
    int shows = 0, menus = 0;
    h.mnuShow_Click = [&] {
        ++shows;
        // Both nested clicks are dropped, not queued: menus is still 0 after the outer call
        // returns. Without the guard, this left press would call itself endlessly.
        h.TrayCallback(kMsgLeftButtonDown);
        h.TrayCallback(kMsgRightButtonUp);
    };
    h.SetMenu = [&] { ++menus; };
    h.TrayCallback(kMsgLeftButtonDown);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(menus, 0);
    EXPECT_FALSE(h.busy());

    h.SetMenu = [] { throw std::runtime_error("menu failed"); };
    EXPECT_THROW(h.TrayCallback(kMsgRightButtonUp), std::runtime_error);
    // The busy state must be cleared even when an action throws, or every later click would be
    // ignored.
    EXPECT_FALSE(h.busy());
}

} // namespace
} // namespace cv::render::test
