// SPDX-License-Identifier: GPL-3.0-or-later
// The stamp and the tray digits on a real X server, at the resolution the
// screen and the tray host ask for: the stamp at Qt's scale factor 2 drawn
// at twice its pixels, and the tray icon in a 32-pixel tint2 panel drawn at
// the size of its embed window. Checked from outside, on screenshots.
#include "e2e/EndToEnd.h"

#include <cstdlib>
#include <fstream>

using namespace cv::e2e;

namespace {

class Sharp : public EndToEnd {
protected:
    // The program as startProgram starts it on the X server, with extra
    // variables.
    std::unique_ptr<Child> startOnX(const Env& extra) {
        for (const auto& [k, v] : extra)
            extraEnv[k] = v;
        return startProgram(true);
    }
    // Keeps a screenshot where E2E_SHOTS names a folder, to be looked at.
    void keep(const QImage& shot, const std::string& name) {
        if (const char* dir = std::getenv("E2E_SHOTS"))
            shot.save(QString::fromStdString(std::string(dir) + "/" + name), "PNG");
    }
    bool up(std::string& why) {
        const auto started = startX(why);
        if (started == XStart::Missing && !std::getenv("CI")) {
            why = "skipped: " + why;
            return false;
        }
        return started == XStart::Up;
    }
};

// Aligned blocks of 2 by 2 screen pixels that touch the white text, and how
// many of them hold more than one colour (none, on a pixel-doubled face).
struct Blocks {
    int total = 0;
    int mixed = 0; // text and something else in one block: a doubled face has none
};

Blocks textBlocks(const QImage& shot, const QRect& area) {
    Blocks b;
    for (int y = area.top() & ~1; y + 1 <= area.bottom(); y += 2)
        for (int x = area.left() & ~1; x + 1 <= area.right(); x += 2) {
            const QRgb p = shot.pixel(x, y);
            if (!isTextWhite(p) && !isTextWhite(shot.pixel(x + 1, y + 1)))
                continue;
            ++b.total;
            b.mixed += p != shot.pixel(x + 1, y) || p != shot.pixel(x, y + 1) || p != shot.pixel(x + 1, y + 1);
        }
    return b;
}

} // namespace

TEST_F(Sharp, AtScaleFactorTwoTheStampIsDrawnAtTwiceItsPixels) {
    std::string why;
    if (!up(why)) {
        if (why.rfind("skipped: ", 0) == 0)
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    ASSERT_TRUE(startServer({"--temp", "6.5"}));
    saveSetting("Prov", "0"); // no first run: no options dialog
    auto program = startOnX({{"QT_SCALE_FACTOR", "2"}});
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000)) << "the server saw no request";

    // The shipped 200 by 100 skin covers 400 by 200 screen pixels.
    const QRect stamp(0, 0, 400, 200);
    QImage shot;
    Blocks b;
    const bool shown = waitFor(
        [&] {
            shot = screenshot();
            if (shot.isNull())
                return false;
            b = textBlocks(shot, stamp.adjusted(40, 30, -40, -30));
            return countPixels(shot, stamp, isSkinBlue) > 400 * 200 / 2 && b.total > 200;
        },
        8000);
    keep(shot, "stamp-2x.png");
    ASSERT_TRUE(shown) << "blocks over the text: " << b.total;
    EXPECT_EQ(countPixels(shot, QRect(400, 0, 40, 240), isSkinBlue), 0) << "the face ends at 400 pixels";
    EXPECT_GT(b.mixed, b.total / 8) << "only " << b.mixed << " of " << b.total
                                    << " blocks over the text are not one colour: the face was doubled";
    EXPECT_TRUE(endProgram(*program));
}

// tint2 as the XEmbed tray host, in a 32-pixel panel of this test's own: the
// icon it embeds shows the digits at the embed window's size (taller than a
// 16-pixel icon's digits could be), smoothed, with the halo around them.
TEST_F(Sharp, ATint2PanelOfThirtyTwoPixelsShowsTheDigitsAtItsIconSize) {
    std::string why;
    if (!up(why)) {
        if (why.rfind("skipped: ", 0) == 0)
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    // tint2 waits for a window manager before it shows its panel.
    const std::string tint2 = findInPath("tint2");
    const std::string openbox = findInPath("openbox");
    if (tint2.empty() || openbox.empty()) {
        if (std::getenv("CI"))
            FAIL() << "tint2 or openbox is not installed (scripts/deps.sh installs them)";
        GTEST_SKIP() << "tint2 or openbox is not installed (scripts/deps.sh installs them)";
    }
    Child wm;
    ASSERT_TRUE(wm.start({openbox, "--config-file", "/dev/null"}, {{"DISPLAY", display}, {"XDG_CONFIG_HOME", configDir}},
                         work.file("openbox.out"), work.file("openbox.err")));
    const std::string config = work.file("tint2rc");
    std::ofstream(config) << "rounded = 0\nborder_width = 0\nbackground_color = #202020 100\n"
                             "border_color = #000000 0\n"
                             "panel_items = S\npanel_size = 100% 32\npanel_position = bottom center horizontal\n"
                             "panel_background_id = 1\npanel_padding = 0 0 0\n"
                             "systray_padding = 0 0 4\nsystray_background_id = 0\nsystray_icon_size = 0\n";
    Child host;
    ASSERT_TRUE(host.start({tint2, "-c", config}, {{"DISPLAY", display}, {"XDG_CONFIG_HOME", configDir}},
                           work.file("tint2.out"), work.file("tint2.err")));
    // The panel is up once its background shows along the bottom.
    const auto panelGrey = [](QRgb c) { return c == qRgb(0x20, 0x20, 0x20); };
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage shot = screenshot();
            return host.running() && !shot.isNull() && countPixels(shot, QRect(0, 448, 640, 32), panelGrey) > 640 * 16;
        },
        8000))
        << "the panel did not come up:\n"
        << host.errors();

    ASSERT_TRUE(startServer({"--temp", "-7.2"}));
    saveSetting("Prov", "0");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000)) << "the server saw no request";

    // The default look: blue digits for a negative reading on a transparent
    // background, in the panel at the bottom of the screen.
    const QRect panel(0, 448, 640, 32);
    const auto blue = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100; };
    QImage shot;
    QRect ink;
    const bool shown = waitFor(
        [&] {
            shot = screenshot();
            if (shot.isNull())
                return false;
            ink = QRect();
            for (int y = panel.top(); y <= panel.bottom(); ++y)
                for (int x = panel.left(); x <= panel.right(); ++x)
                    if (blue(shot.pixel(x, y)))
                        ink |= QRect(x, y, 1, 1);
            return ink.height() >= 11;
        },
        8000);
    keep(shot, "tint2-32.png");
    ASSERT_TRUE(shown) << "digits in the panel: " << ink.width() << " by " << ink.height() << "\n"
                       << host.errors() << program->errors();
    // A 16-pixel icon's digits are 8 pixels tall; the embed window's size is
    // drawn at its own resolution.
    EXPECT_GE(ink.height(), 11);
    const QRect around = ink.adjusted(-3, -3, 3, 3) & panel;
    EXPECT_GT(countPixels(shot, around, isTextWhite), 10) << "the white halo around the blue digits";
    EXPECT_GT(countPixels(shot, around,
                          [](QRgb c) { return qBlue(c) > qRed(c) + 40 && qRed(c) > 60 && qRed(c) < 220; }),
              3)
        << "smoothed edges between the digits and the halo";
    EXPECT_TRUE(endProgram(*program));
    host.stop();
    wm.stop();
}
