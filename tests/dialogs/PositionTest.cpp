#include "base/NumberText.h"
#include "dialogs/mOpt.h"
#include "settings/AppSettings.h"
#include "support/TestEnv.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace cv::test {
namespace {

using dialogs::CommaToPoint;
using dialogs::LoadPos;
using dialogs::PosString;
using dialogs::SavePos;

class Positions : public testing::Test {
protected:
    void TearDown() override { setDecimalSeparator('.'); }
    ScopedConfigHome home;
    QWidget window;
};

TEST_F(Positions, AWindowAt320And287IsStoredAs320Bar287) {
    window.move(320, 287);
    EXPECT_EQ(PosString(window), "320|287");
    SavePos("PosOpt", window);
    EXPECT_EQ(GetOpt("PosOpt", ""), "320|287");

    QWidget other;
    other.move(5, 5);
    LoadPos("PosOpt", other);
    EXPECT_EQ(other.pos(), QPoint(320, 287));
}

TEST_F(Positions, AnAbsentKeyLeavesTheWindowWhereItIs) {
    window.move(40, -12);
    LoadPos("PosMain", window);
    EXPECT_EQ(window.pos(), QPoint(40, -12));
    EXPECT_EQ(PosString(window), "40|-12");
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
