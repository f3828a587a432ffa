// SPDX-License-Identifier: GPL-3.0-or-later
// The real thermometer against the temperature server reading a 1-wire sensor
// from a fake sysfs tree: the stamp shows the sensor's value; when the sensor
// dies the server keeps the time of its last good reading, and the stamp's
// stale sign shows once that reading is 17 minutes old. The server dates its
// readings 990 seconds back, so "17 minutes" is half a minute of real time.
#include "e2e/EndToEnd.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace cv::e2e;

namespace {

int signPixels(const QImage& shot) {
    // The shipped first skin's sign: 14 pixels across, 3 in from the corner.
    return countPixels(shot, QRect(3, 3, 14, 14), isSignRed);
}

} // namespace

TEST_F(EndToEnd, TheStampShowsAOneWireSensorAndItsStaleSignOnceTheSensorDies) {
    std::string why;
    const auto started = startX(why);
    if (started == XStart::Missing && !std::getenv("CI")) GTEST_SKIP() << why;
    ASSERT_EQ(started, XStart::Up) << why;

    const fs::path sensor = fs::path(work.path()) / "w1" / "28-0316a2799cff";
    fs::create_directories(sensor);
    cv::test::writeFile((sensor / "w1_slave").string(),
                        "72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=23125\n");
    ASSERT_TRUE(startServer({"--w1", "--w1-root", (fs::path(work.path()) / "w1").string(), "--interval", "1",
                             "--age", "990"}));
    saveSetting("Prov", "0");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000)) << "the server saw no request";
    const Served first = served().front();
    ASSERT_TRUE(waitForTooltip(*program, "+23.1 \u00B0C  " + first.tooltipTime()));
    QImage shot = screenshot();
    EXPECT_GT(countPixels(shot, QRect(0, 0, 200, 100), isSkinBlue), 200 * 100 / 2);
    EXPECT_EQ(signPixels(shot), 0) << "a reading of 16.5 minutes is not stale";

    // The sensor dies: its CRC no longer matches.
    cv::test::writeFile((sensor / "w1_slave").string(),
                        "72 01 4b 46 7f ff 0e 10 57 : crc=12 NO\n72 01 4b 46 7f ff 0e 10 57 t=23125\n");
    EXPECT_TRUE(waitFor([&] { return signPixels(screenshot()) > 40; }, 60000))
        << "no stale sign within a minute of the sensor's death";
    const std::vector<Served> all = served();
    EXPECT_GE(all.size(), 2u) << "the thermometer asked again after the sensor died";
    for (const Served& s : all) {
        EXPECT_EQ(s.date + " " + s.time, first.date + " " + first.time) << "the time stopped moving";
        EXPECT_EQ(s.temper, "23.1");
    }
    EXPECT_TRUE(endProgram(*program));
}
