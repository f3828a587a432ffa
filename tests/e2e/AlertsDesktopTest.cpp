// SPDX-License-Identifier: GPL-3.0-or-later
// The alerts as a desktop shows them: a real notification service (dunst) on
// a private session bus and X server, the calls watched with dbus-monitor.
#include "app/DesktopNotifier.h"
#include "e2e/Desktop.h"
#include "platform/eventloop/VirtualEventLoop.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstdlib>

namespace cv::e2e {
namespace {

// How often `needle` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class AlertsDesktop : public Desktop {
protected:
    // The watch wired to a real notifier, on virtual time; the readings 20 s apart.
    void feed(std::initializer_list<double> readings) {
        for (double r : readings) {
            loop_.advance(20'000);
            watch_.reading(r, loop_.localNow());
        }
    }
    // Pumps Qt's events (the bus's replies) until the condition holds.
    bool pumpUntil(const std::function<bool()>& done) {
        return test::waitFor([&] {
            QCoreApplication::processEvents();
            return done();
        }, 10000);
    }
    std::unique_ptr<QCoreApplication> makeApp() {
        static int argc = 1;
        static char name[] = "desktop_tests";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QCoreApplication>(argc, argv);
    }

    platform::VirtualEventLoop loop_{DateTime::fromCivil(2026, 12, 18, 20, 40)};
    history::AlertSettings settings_{-5.0, 30.0, 10};
    std::unique_ptr<app::DesktopNotifier> notifier_;
    history::AlertWatch watch_{loop_, [this] { return settings_; },
                               [this](const history::Alert& a) { notifier_->notify(a); }};
};

TEST_F(AlertsDesktop, EachCrossingAndEachSilenceReachTheNotificationServiceOnce) {
    if (const std::string missing = missingTools({"dunst", "dbus-monitor", "dbus-daemon"}); !missing.empty()) {
        if (inCi()) FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    START_X_OR_SKIP();
    ASSERT_TRUE(startBus());
    const std::string bus = extraEnv["DBUS_SESSION_BUS_ADDRESS"];
    Child monitor;
    ASSERT_TRUE(monitor.start({"dbus-monitor", "--address", bus, "type='method_call',member='Notify'"}, {},
                              work.file("monitor.out"), work.file("monitor.err")));
    // dbus-monitor says it is listening with a NameAcquired signal of its own.
    ASSERT_TRUE(test::waitFor([&] { return monitor.output().find("NameAcquired") != std::string::npos; }, 10000))
        << monitor.errors();
    Child dunst;
    ASSERT_TRUE(dunst.start({"dunst"}, {{"DISPLAY", display}, {"DBUS_SESSION_BUS_ADDRESS", bus},
                                        {"XDG_CONFIG_HOME", configDir}, {"XDG_RUNTIME_DIR", runtimeDir}},
                            work.file("dunst.out"), work.file("dunst.err")));
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    auto app = makeApp();
    ASSERT_TRUE(pumpUntil([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.Notifications"));
    })) << dunst.errors();
    notifier_ = std::make_unique<app::DesktopNotifier>();
    watch_.start();

    feed({-4.0, -5.2});             // a crossing: one
    feed({-4.9, -5.1, -4.8, -5.0}); // hovering at the mark: none
    feed({-4.4, -5.5});             // back by the margin and across again: the second
    loop_.advance(10 * 60'000);     // ten minutes without a reading: one
    feed({-3.0});                   // and the first reading after it: one
    ASSERT_TRUE(pumpUntil([&] { return notifier_->sent() + notifier_->failed() == 4; }));
    EXPECT_EQ(notifier_->failed(), 0);
    ASSERT_TRUE(test::waitFor([&] { return occurrences(monitor.output(), "member=Notify") == 4; }, 10000))
        << monitor.output();
    const std::string seen = monitor.output();
    EXPECT_EQ(occurrences(seen, "string \"Calorvane\""), 4u) << seen;
    EXPECT_EQ(occurrences(seen, "string \"org.calorvane.Calorvane\""), 4u * 2) << seen; // the icon and the desktop entry: the installed id
    EXPECT_EQ(occurrences(seen, "Температура опустилась до порога"), 2u) << seen;
    EXPECT_EQ(occurrences(seen, "-5.5 °C 18.12.2026 в 20:42"), 1u) << seen;
    EXPECT_EQ(occurrences(seen, "Нет показаний"), 1u) << seen;
    EXPECT_EQ(occurrences(seen, "Показания снова поступают"), 1u) << seen;
    if (const char* shots = std::getenv("CALORVANE_TEST_SHOTS"); shots && *shots)
        screenshot().save(QString::fromUtf8(shots) + QStringLiteral("/notification.png"));
    notifier_.reset();
}

TEST_F(AlertsDesktop, WithoutANotificationServiceOneLineIsSaidAndNothingWaits) {
    if (const std::string missing = missingTools({"dbus-daemon"}); !missing.empty()) {
        if (inCi()) FAIL() << missing;
        GTEST_SKIP() << missing;
    }
    ASSERT_TRUE(startBus());
    setenv("DBUS_SESSION_BUS_ADDRESS", extraEnv["DBUS_SESSION_BUS_ADDRESS"].c_str(), 1);
    auto app = makeApp();
    notifier_ = std::make_unique<app::DesktopNotifier>();
    watch_.start();
    testing::internal::CaptureStderr();
    feed({-4.0, -5.2, -4.0, -6.0, 31.0});
    ASSERT_TRUE(pumpUntil([&] { return notifier_->failed() == 3; }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(said, "\n"), 1u) << said;
    EXPECT_NE(said.find("the alerts are not shown"), std::string::npos) << said;
    notifier_.reset();
}

} // namespace
} // namespace cv::e2e
