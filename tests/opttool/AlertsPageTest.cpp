// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/Alerts.h"
#include "opttool/AlertsPage.h"
#include "platform/stores/SettingsStore.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace cv;

namespace {

// An absent key comes back as no value, which lets the tests tell a removed setting from one
// stored empty.
std::optional<std::string> stored(const char* key) { return platform::settingsRead("Calorvane", "Options", key); }

} // namespace

TEST(AlertsPage, SavesSoundFieldsAndRefusesAllOnABadOne) {
    test::ScopedConfigHome home;
    // Written before the page is built, because the page fills its boxes on construction. It also
    // gives the later save something to remove.
    ASSERT_TRUE(platform::settingsWrite("Calorvane", "Options", "AlertSilent", "15"));
    opttool::AlertsPage page;
    int saved = 0;
    page.onSaved = [&] { ++saved; };
    auto* low = page.findChild<QLineEdit*>("txtAlertLow");
    auto* high = page.findChild<QLineEdit*>("txtAlertHigh");
    auto* silent = page.findChild<QLineEdit*>("txtAlertSilent");
    auto* said = page.findChild<QLabel*>("lblAlerts");
    ASSERT_TRUE(low && high && silent && said);
    EXPECT_EQ(silent->text(), "15");

    // The decimal comma is stored as typed and becomes -5.5 only when the settings are read.
    low->setText("-5,5");
    high->setText("30");
    silent->setText("");
    EXPECT_TRUE(page.save());
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(stored("AlertLow"), "-5,5");
    EXPECT_EQ(stored("AlertHigh"), "30");
    EXPECT_FALSE(stored("AlertSilent")); // empty: off
    EXPECT_EQ(history::readAlertSettings(), (history::AlertSettings{-5.5, 30.0, std::nullopt}));

    // Each row has one fault: a word for a number, a silence of 0, and a low limit of 40 above the
    // high one of 30. The sound fields beside it must not be stored either, so the earlier values
    // stay.
    for (const auto& [l, h, s] : {std::tuple{"-5", "warm", "10"}, {"-5", "30", "0"}, {"40", "30", "10"}}) {
        low->setText(l);
        high->setText(h);
        silent->setText(s);
        EXPECT_FALSE(page.save()) << l << " " << h << " " << s;
        EXPECT_TRUE(said->text().contains(QString::fromUtf8("Ничего не сохранено"))) << said->text().toStdString();
    }
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(stored("AlertLow"), "-5,5");
    EXPECT_EQ(stored("AlertHigh"), "30");
}
