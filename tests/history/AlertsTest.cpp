// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Alerts.h"
#include "platform/eventloop/VirtualEventLoop.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace cv::history;

namespace {

class AlertsTest : public testing::Test {
protected:
    AlertsTest() {
        watch_.start();
    }
    // The readings in order, 20 s apart; the kinds of the alerts they gave.
    std::vector<AlertKind> feed(std::initializer_list<double> readings) {
        const size_t before = alerts_.size();
        for (double r : readings) {
            loop_.advance(20'000);
            watch_.reading(r, loop_.localNow());
        }
        std::vector<AlertKind> kinds;
        for (size_t i = before; i < alerts_.size(); ++i) kinds.push_back(alerts_[i].kind);
        return kinds;
    }

    platform::VirtualEventLoop loop_{DateTime::fromCivil(2026, 12, 18, 12)};
    AlertSettings settings_;
    std::vector<Alert> alerts_;
    AlertWatch watch_{loop_, [this] { return settings_; }, [this](const Alert& a) { alerts_.push_back(a); }};
};

using K = AlertKind;

} // namespace

TEST(AlertSettingsText, ThresholdsAndMinutesAreReadOrOff) {
    EXPECT_EQ(parseThreshold("-5"), -5.0);
    EXPECT_EQ(parseThreshold(" +2,5 "), 2.5);
    EXPECT_EQ(parseThreshold("30.25"), 30.25);
    for (const char* off : {"", "abc", "5°", "1e3", "nan", "inf", "-101", "5,5,5", "0x10"})
        EXPECT_FALSE(parseThreshold(off)) << off;
    EXPECT_EQ(parseSilentMinutes("30"), 30);
    for (const char* off : {"", "0", "-5", "1.5", "10081", "x"}) EXPECT_FALSE(parseSilentMinutes(off)) << off;
}

TEST_F(AlertsTest, ACrossingAlertsOnceAndAgainOnlyAfterComingBackByHalfADegree) {
    settings_.low = -5.0;
    settings_.high = 30.0;
    // Below from the start: nothing crossed yet.
    EXPECT_EQ(feed({-6, -7}), std::vector<K>{});
    EXPECT_EQ(feed({-4.9, -5.0}), (std::vector<K>{K::Low}));
    // Hovering at the mark sends nothing more.
    EXPECT_EQ(feed({-4.8, -5.1, -4.6, -5.0, -4.9}), std::vector<K>{});
    // Back by the margin, then across again: the second one.
    EXPECT_EQ(feed({-4.5, -5.2}), (std::vector<K>{K::Low}));
    EXPECT_EQ(alerts_.back().temperature, -5.2);
    EXPECT_EQ(feed({10, 30, 29.9, 30.1, 29.5, 31}), (std::vector<K>{K::High, K::High}));
}

TEST_F(AlertsTest, SilenceAlertsOnceAndTheFirstReadingAfterItOnceMore) {
    settings_.silentMinutes = 10;
    watch_.settingsChanged();
    EXPECT_EQ(feed({1, 2}), std::vector<K>{});
    loop_.advance(10 * 60'000 - 1);
    EXPECT_TRUE(alerts_.empty());
    loop_.advance(1);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0].kind, K::Silent);
    EXPECT_EQ(alerts_[0].minutes, 10);
    // Longer silence: still one.
    loop_.advance(60 * 60'000);
    EXPECT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(feed({3, 4}), (std::vector<K>{K::Back}));
    // Turned off: a silence says nothing.
    settings_.silentMinutes.reset();
    watch_.settingsChanged();
    loop_.advance(60 * 60'000);
    EXPECT_EQ(alerts_.size(), 2u);
}

TEST_F(AlertsTest, AMovedMarkStartsAgainAndAnAbsentOneIsOff) {
    EXPECT_EQ(feed({-20, 50}), std::vector<K>{});
    settings_.low = 0.0;
    EXPECT_EQ(feed({1, -1}), (std::vector<K>{K::Low}));
    settings_.low = -3.0; // moved while below: the next reading above arms it
    EXPECT_EQ(feed({-4, -2, -3}), (std::vector<K>{K::Low}));
}
