// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/NumberText.h"
#include "dialogs/mOpt.h"
#include "settings/AppSettings.h"
#include "support/TestEnv.h"

#include <QGuiApplication>
#include <cmath>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace cv::test {
namespace {

using dialogs::CommaToPoint;
using dialogs::fitRect;
using dialogs::LoadPos;
using dialogs::placeBeside;
using dialogs::PosString;
using dialogs::SavePos;

class Positions : public testing::Test {
protected:
    void SetUp() override {
        window.resize(100, 50);
        other.resize(100, 50);
    }
    void TearDown() override { setDecimalSeparator('.'); }
    ScopedConfigHome home;
    QWidget window;
    QWidget other;
};

TEST_F(Positions, AWindowAt320And287IsStoredAs320Bar287) {
    window.move(320, 287);
    EXPECT_EQ(PosString(window), "320|287");
    SavePos("PosOpt", window);
    EXPECT_EQ(GetOpt("PosOpt", ""), "320|287");

    other.move(5, 5);
    LoadPos("PosOpt", other);
    EXPECT_EQ(other.pos(), QPoint(320, 287));
}

TEST_F(Positions, AnAbsentKeyLeavesTheWindowWhereItIs) {
    window.move(40, 12);
    LoadPos("PosMain", window);
    EXPECT_EQ(window.pos(), QPoint(40, 12));
    EXPECT_EQ(PosString(window), "40|12");
}

// A place stored on a screen that is gone (a larger monitor, another scale
// factor) is moved the least distance that puts the whole window on screen.
TEST_F(Positions, AStoredPlaceOffTheScreensLandsFullyOnTheNearestEdge) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* stored;
        QPoint expected;
    } cases[] = {
        {"5000|5000", {area.right() - 99, area.bottom() - 49}},
        {"-300|40", {area.left(), 40}},
        {"60|-7", {60, area.top()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SaveOpt("PosMain", c.stored);
        LoadPos("PosMain", window);
        EXPECT_EQ(window.pos(), c.expected);
        EXPECT_TRUE(area.contains(window.frameGeometry()));
    }
}

TEST(FitRect, MovesTheLeastDistanceOntoTheNearestArea) {
    const QList<QRect> two = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 800, 600)};
    const struct {
        const char* name;
        QRect frame;
        QPoint expected;
    } cases[] = {
        {"inside the first stays", {100, 100, 200, 100}, {100, 100}},
        {"inside the second stays", {1500, 400, 200, 100}, {1500, 400}},
        {"across both goes onto the one it needs less to", {1200, 100, 200, 100}, {1280, 100}},
        {"below the shorter second goes up into it", {1900, 900, 100, 100}, {1900, 500}},
        {"far away goes to the nearest corner", {9000, -500, 200, 100}, {1880, 0}},
        {"larger than every area keeps its corner in one", {-50, -50, 3000, 2000}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fitRect(c.frame, two).topLeft(), c.expected);
        EXPECT_EQ(fitRect(c.frame, two).size(), c.frame.size());
    }
    EXPECT_EQ(fitRect(QRect(5, 5, 10, 10), {}), QRect(5, 5, 10, 10)) << "no screens: left alone";
}

TEST(PlaceBeside, CentresOnTheAreaOrStepsBesideTheWindowToAvoid) {
    const QRect area(0, 0, 1280, 1024);
    const QSize dialog(400, 300);
    EXPECT_EQ(placeBeside(dialog, QRect(0, 0, 200, 100), area), QPoint(440, 362)) << "clear of the stamp";
    // A stamp in the middle of the screen: the nearest free place beside it.
    const QRect middle(540, 462, 200, 100);
    const QPoint at = placeBeside(dialog, middle, area);
    EXPECT_FALSE(QRect(at, dialog).intersects(middle));
    EXPECT_TRUE(area.contains(QRect(at, dialog)));
    EXPECT_EQ(at, QPoint(440, 570)) << "below the stamp, the nearest of the four";
    // A screen too small for both (a large dialog at twice the scale): the
    // stamp covers none of the dialog, whose lower part runs off the screen.
    const QPoint cramped = placeBeside(QSize(520, 310), QRect(0, 0, 200, 100), QRect(0, 0, 320, 240));
    EXPECT_FALSE(QRect(cramped, QSize(520, 310)).intersects(QRect(0, 0, 200, 100)));
    EXPECT_TRUE(QRect(0, 0, 320, 240).contains(cramped));
}

TEST_F(Positions, StoredNumbersAreReadInTheLocalesForm) {
    setDecimalSeparator(',');
    SaveOpt("PosMain", "120,4|64,6|junk");
    LoadPos("PosMain", window);
    EXPECT_EQ(window.pos(), QPoint(120, 65));
}

TEST_F(Positions, AStoredTextThatIsNoPositionIsDropped) {
    for (const char* bad : {"", "320", "abc|10", "10|", "1e300|5", "nan|4"}) {
        SCOPED_TRACE(bad);
        window.move(7, 8);
        SaveOpt("PosMain", bad);
        LoadPos("PosMain", window);
        EXPECT_EQ(window.pos(), QPoint(7, 8));
    }
}

TEST(CommaToPointTest, ReplacesOnlyTheFirstComma) {
    EXPECT_EQ(CommaToPoint("1,5"), "1.5");
    EXPECT_EQ(CommaToPoint("1,5,6"), "1.5,6");
    EXPECT_EQ(CommaToPoint("-0.5"), "-0.5");
    EXPECT_EQ(CommaToPoint(""), "");
}

} // namespace
} // namespace cv::test

// At a fractional scale factor a window fitted to the screen's last logical
// pixel can end a device pixel past its edge (1.5: logical 867 is device 1301,
// and 300 wide ends at 1601 on a 1600-pixel monitor); it is moved back by
// whole logical pixels until it ends on the screen, and left alone otherwise.
TEST(Position, AtAFractionalFactorTheWindowEndsOnTheScreensDevicePixels) {
    struct Case {
        QPoint topLeft;
        QSize size;
        QPoint origin;
        qreal ratio;
        QPoint deviceEnd;
        QPoint expected;
    } cases[] = {
        {{867, 0}, {200, 100}, {0, 0}, 1.5, {1600, 900}, {866, 0}},
        {{227, 220}, {200, 100}, {0, 0}, 1.5, {640, 480}, {226, 220}},
        {{1600 + 867, 500}, {200, 100}, {1600, 0}, 1.5, {3200, 900}, {1600 + 866, 500}},
        {{1079, 619}, {200, 100}, {0, 0}, 1.25, {1600, 900}, {1079, 619}},
        {{100, 100}, {200, 100}, {0, 0}, 1.5, {1600, 900}, {100, 100}},
        {{0, 0}, {1200, 700}, {0, 0}, 1.5, {1600, 900}, {0, 0}}, // larger than the screen: keeps its corner
    };
    for (const Case& c : cases) {
        const QPoint got = cv::dialogs::keepWithinDevicePixels(c.topLeft, c.size, c.origin, c.ratio, c.deviceEnd);
        EXPECT_EQ(got, c.expected) << c.topLeft.x() << "," << c.topLeft.y() << " at " << c.ratio;
        if (c.size.width() * c.ratio <= c.deviceEnd.x() - c.origin.x()) {
            const long right = std::lround((got.x() - c.origin.x()) * c.ratio) + c.origin.x() +
                               std::lround(c.size.width() * c.ratio);
            EXPECT_LE(right, c.deviceEnd.x());
        }
    }
}
