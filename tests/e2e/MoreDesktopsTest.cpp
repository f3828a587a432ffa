// SPDX-License-Identifier: GPL-3.0-or-later
// More desktops: a panel that speaks only StatusNotifierItem (started before
// and after the program), fluxbox's own tray, trayer's short slot, and the
// stamp's place through hiding and showing under i3 and a move right after a
// mapping, all checked from outside the program.
#include "e2e/Desktop.h"

#include <QImage>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace cv::e2e;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The default colour of the digits of a reading above zero.
bool isPureRed(QRgb c) {
    return qRed(c) >= 250 && qGreen(c) <= 8 && qBlue(c) <= 8;
}

bool isReddish(QRgb c) {
    return qRed(c) >= 160 && qGreen(c) <= 90 && qBlue(c) <= 90;
}

#define MORE_DESKTOP_OR_SKIP(...)                                                                            \
    START_X_OR_SKIP();                                                                                       \
    REQUIRE_TOOLS("xprop", "xwininfo", "xdotool", "import", __VA_ARGS__)

} // namespace

namespace cv::e2e {

bool Desktop::menuOpen() {
    std::istringstream tree(run({"xwininfo", "-root", "-tree"}));
    for (std::string line; std::getline(tree, line);) {
        if (!contains(line, "(\"calorvane\" \"Calorvane\")") && !contains(line, "\"Calorvane\": ()"))
            continue;
        const size_t x = line.find('x', line.rfind(')'));
        if (x == std::string::npos) continue;
        const int height = std::atoi(line.c_str() + x + 1);
        const std::string id =
            line.substr(line.find("0x"), line.find(' ', line.find("0x")) - line.find("0x"));
        if (height > 150 && isViewable(id)) return true;
    }
    return false;
}

void Desktop::checkIconOnLxqtPanel(bool panelLate) {
    MORE_DESKTOP_OR_SKIP("openbox", "lxqt-panel", "dbus-daemon", "dbus-send");
    ASSERT_TRUE(startBus());
    ASSERT_TRUE(startHost("openbox"));
    if (!panelLate) {
        ASSERT_TRUE(startHost("lxqt-panel"));
    }
    ASSERT_TRUE(startServer({"--temp", "6.5"}));
    saveSetting("Prov", "0");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitForClient("Calorvane")) << program->errors();
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 10000));
    if (panelLate) {
        // Well after the program made its icon, with no tray of any kind.
        const auto since = std::chrono::steady_clock::now();
        waitForExactly([&] { return std::chrono::steady_clock::now() - since >= std::chrono::seconds(5); }, 6000);
        ASSERT_TRUE(startHost("lxqt-panel"));
    }
    std::vector<std::string> items;
    ASSERT_TRUE(waitFor([&] { return !(items = itemList()).empty(); }, 15000))
        << "the watcher lists no item: " << registeredItems();
    EXPECT_EQ(items.size(), 1u) << registeredItems();
    // The panel (32 pixels at the bottom) shows the digits.
    const QRect panel(0, 480 - 32, 640, 32);
    int red = 0;
    QImage shot;
    EXPECT_TRUE(
        waitFor([&] { return (red = countPixels(shot = screenshot(), panel, isReddish)) >= 6; }, 15000))
        << "red digit pixels on the panel: " << red;
    keepScreenshot(panelLate ? "lxqt-panel-late" : "lxqt-panel-before", shot);
    EXPECT_FALSE(dockedIcon("").has_value()) << "an XEmbed icon besides";
    if (!panelLate) {
        // Qt's own item publishes the menu, which the panel reads.
        std::string labels;
        EXPECT_TRUE(
            waitFor([&] { return contains(labels = menuLabels(items.front()), "\"Впереди\""); }, 10000))
            << labels;
    } else {
        // The program's own item: a right click on it opens the program's
        // menu, a left click hides the stamp.
        QRect digits;
        for (int y = panel.top(); y <= panel.bottom(); ++y)
            for (int x = panel.left(); x <= panel.right(); ++x)
                if (isReddish(shot.pixel(x, y))) digits |= QRect(x, y, 1, 1);
        ASSERT_FALSE(digits.isEmpty());
        const std::string x = std::to_string(digits.center().x()), y = std::to_string(digits.center().y());
        run({"xdotool", "mousemove", x, y, "click", "3"});
        EXPECT_TRUE(waitFor([&] { return menuOpen(); }, 10000)) << "no menu after a right click on the icon";
        run({"xdotool", "key", "Escape"});
        EXPECT_TRUE(waitFor([&] { return !menuOpen(); }, 10000));
        run({"xdotool", "mousemove", x, y, "click", "1"});
        EXPECT_TRUE(waitFor([&] { return clientWindows("Calorvane").empty(); }, 10000))
            << "a left click on the icon hides the stamp";
    }
    EXPECT_TRUE(endProgram(*program));
}

// A desktop whose panel shows StatusNotifierItems only: the program's icon is
// registered with its watcher, once, with the program's menu, and its digits
// are on the panel.
TEST_F(Desktop, LxqtPanelWithOnlyItsStatusNotifierStartedBeforeTheProgramShowsTheIcon) {
    checkIconOnLxqtPanel(false);
}

TEST_F(Desktop, LxqtPanelWithOnlyItsStatusNotifierStartedFiveSecondsAfterTheProgramShowsTheIcon) {
    checkIconOnLxqtPanel(true);
}

// fluxbox's tool bar holds its own tray: the icon docks there with its
// digits, and the tool bar's icon bar does not list the stamp.
TEST_F(Desktop, FluxboxsOwnTrayDocksTheIcon) {
    MORE_DESKTOP_OR_SKIP("fluxbox");
    ASSERT_TRUE(startHost("fluxbox"));
    ASSERT_TRUE(startServer({"--temp", "6.5"}));
    saveSetting("Prov", "0");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    std::optional<QRect> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = dockedIcon("")).has_value(); }, 15000))
        << "the icon is not in fluxbox's tray";
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 10000));
    int red = 0;
    // Where the icon is now: the tool bar lays itself out again as it fills.
    EXPECT_TRUE(waitFor(
        [&] {
            icon = dockedIcon("");
            return icon && (red = countPixels(screenshot(), *icon, isReddish)) >= 6;
        },
        15000))
        << "red digit pixels in the icon: " << red;
    ASSERT_TRUE(waitForClient("Calorvane"));
    EXPECT_TRUE(
        waitFor([&] { return contains(clientState("Calorvane"), "_NET_WM_STATE_SKIP_TASKBAR"); }, 10000))
        << "fluxbox's icon bar would list it";
    EXPECT_TRUE(endProgram(*program));
}

// trayer gives its icons a slot 14 pixels high (12 inside its border): the
// digits are the 16-pixel canvas's own pixels, in the pure digit colour, not
// a square icon scaled down and blurred.
TEST_F(Desktop, TrayersShortSlotShowsCrispDigits) {
    MORE_DESKTOP_OR_SKIP("openbox", "trayer");
    ASSERT_TRUE(startHost("openbox"));
    ASSERT_TRUE(startHost("trayer"));
    ASSERT_TRUE(startServer({"--temp", "6.5"}));
    saveSetting("Prov", "0");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    std::optional<QRect> icon;
    // Docked, and sized to the slot.
    ASSERT_TRUE(
        waitFor([&] { return (icon = dockedIcon("panel")).has_value() && icon->height() < 16; }, 15000))
        << "the icon is not in trayer's short slot: " << (icon ? icon->height() : -1) << " high";
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 10000));
    int red = 0;
    QImage shot;
    // " 7°" at the canvas's 11 pixels: the 7 alone has a dozen such pixels.
    EXPECT_TRUE(waitFor(
        [&] {
            icon = dockedIcon("panel");
            return icon && (red = countPixels(shot = screenshot(), *icon, isPureRed)) >= 12;
        },
        15000))
        << "pure red digit pixels in the icon: " << red;
    if (icon) keepScreenshot("trayer", shot.copy(icon->adjusted(-4, -2, 4, 2)));
    EXPECT_TRUE(endProgram(*program));
}

// Under i3 a click on the icon in i3bar's tray hides the stamp and the next shows it again at the
// same place, cycle after cycle, and the place stored at the end is the one
// it had (i3 shifts every mapped undecorated floating window by a frame).
TEST_F(Desktop, UnderI3HidingAndShowingFromTheTrayKeepsTheStampsPlace) {
    MORE_DESKTOP_OR_SKIP("i3", "i3bar");
    ASSERT_TRUE(startHost("i3")); // with i3bar and its tray
    saveSetting("Prov", "0");
    saveSetting("PosMain", "360|252");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    const QPoint place(360, 252);
    std::optional<QRect> r;
    ASSERT_TRUE(waitFor([&] { return (r = clientRect("Calorvane")) && r->topLeft() == place; }, 15000))
        << (r ? r->x() : -1) << "," << (r ? r->y() : -1);
    std::optional<QRect> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = dockedIcon("i3bar for output screen")).has_value(); }, 15000))
        << "the icon is not in i3bar's tray";
    // Clicks at opposite corners of the icon, so that the second of two
    // quick clicks is not taken for a double click.
    int clicks = 0;
    const auto clickIcon = [&] {
        const QPoint at =
            (++clicks % 2) ? icon->topLeft() + QPoint(2, 2) : icon->bottomRight() - QPoint(2, 2);
        run({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
    };
    // A user hides it a while after the start, not in the moments after the
    // program placed it.
    const auto since = std::chrono::steady_clock::now();
    waitForExactly([&] { return std::chrono::steady_clock::now() - since >= std::chrono::seconds(4); }, 5000);
    for (int cycle = 1; cycle <= 5; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        clickIcon();
        ASSERT_TRUE(waitFor([&] { return clientWindows("Calorvane").empty(); }, 10000)) << "not hidden";
        clickIcon();
        ASSERT_TRUE(waitFor([&] { return (r = clientRect("Calorvane")) && r->topLeft() == place; }, 10000))
            << "shown at " << (r ? r->x() : -1) << "," << (r ? r->y() : -1);
    }
    keepScreenshot("i3-after-five-cycles", screenshot());
    EXPECT_TRUE(endProgram(*program));
    EXPECT_EQ(setting("PosMain"), "360|252");
}

// A move right after a mapping (here the hand-over of a second start, which
// shows the hidden stamp) is the user's or the window manager's, and stands:
// it is not pulled back, and it is the place stored.
TEST_F(Desktop, AMoveRightAfterTheStampIsShownStands) {
    MORE_DESKTOP_OR_SKIP("openbox", "tint2");
    ASSERT_TRUE(startHost("openbox"));
    ASSERT_TRUE(startHost("tint2")); // with a tray host a hidden stamp stays hidden
    saveSetting("Prov", "0");
    saveSetting("Show", "False");
    saveSetting("PosMain", "360|252");
    auto first = startProgram(true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitFor([&] { return dockedIcon("tint2").has_value(); }, 15000));
    auto second = startProgram(true);
    ASSERT_TRUE(second);
    std::optional<std::string> stamp;
    ASSERT_TRUE(
        waitFor([&] { return (stamp = waitForClient("Calorvane", 200)) && isViewable(*stamp); }, 15000));
    run({"xdotool", "windowmove", *stamp, "200", "150"});
    std::optional<QRect> r;
    EXPECT_TRUE(
        waitFor([&] { return (r = clientRect("Calorvane")) && r->topLeft() == QPoint(200, 150); }, 10000))
        << (r ? r->x() : -1) << "," << (r ? r->y() : -1);
    EXPECT_TRUE(waitFor([&] { return !second->running(); }, 10000));
    EXPECT_TRUE(endProgram(*first));
    EXPECT_EQ(setting("PosMain"), "200|150") << "the move stood";
}

// At QT_SCALE_FACTOR=1.5 the 640-pixel screen is 427 logical pixels wide
// (rounded up): a stamp stored beyond it is fitted back, and ends on the
// screen's last device pixel or just before it, not one past it; a restart
// puts it at the same place.
TEST_F(Desktop, AtScaleOneAndAHalfAStampStoredOffTheScreenLandsWhollyOnIt) {
    MORE_DESKTOP_OR_SKIP("openbox");
    extraEnv["QT_SCALE_FACTOR"] = "1.5";
    ASSERT_TRUE(startHost("openbox"));
    saveSetting("Prov", "0");
    saveSetting("PosMain", "5000|5000");
    std::string stored;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto program = startProgram(true);
        ASSERT_TRUE(program);
        std::optional<QRect> r;
        EXPECT_TRUE(waitFor(
            [&] {
                return (r = clientRect("Calorvane")) && r->size() == QSize(300, 150) && r->bottom() == 479 &&
                       r->right() >= 638;
            },
            15000))
            << (r ? r->x() : -1) << "," << (r ? r->y() : -1) << " " << (r ? r->width() : -1);
        ASSERT_TRUE(r);
        EXPECT_TRUE(QRect(0, 0, 640, 480).contains(*r)) << "device " << r->x() << "+" << r->width();
        EXPECT_TRUE(endProgram(*program));
        if (run == 0)
            stored = setting("PosMain").value_or("");
        else
            EXPECT_EQ(setting("PosMain"), stored);
    }
    EXPECT_EQ(stored, "226|220");
}

// The program's channel sockets in the runtime folder.
std::vector<std::string> channelSockets(const std::string& runtimeDir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(runtimeDir + "/calorvane", ec))
        if (e.is_socket()) found.push_back(e.path().filename().string());
    return found;
}

// No channel socket outlives the program: a killed run's are cleared by the
// next start, and a run whose display goes away removes its own.
TEST_F(Desktop, NoChannelSocketOutlivesTheProgram) {
    MORE_DESKTOP_OR_SKIP("openbox");
    ASSERT_TRUE(startHost("openbox"));
    saveSetting("Prov", "0");
    auto killed = startProgram(true);
    ASSERT_TRUE(killed);
    ASSERT_TRUE(waitForClient("Calorvane", 15000));
    ASSERT_TRUE(killed->signalAndWait(SIGKILL, 10000));
    const auto left = channelSockets(runtimeDir);
    ASSERT_FALSE(left.empty()) << "a killed run cannot remove its sockets";

    auto next = startProgram(true);
    ASSERT_TRUE(next);
    ASSERT_TRUE(waitForClient("Calorvane", 15000));
    std::vector<std::string> now;
    EXPECT_TRUE(waitFor(
        [&] {
            now = channelSockets(runtimeDir);
            for (const auto& name : left)
                if (std::find(now.begin(), now.end(), name) != now.end()) return false;
            return true;
        },
        15000))
        << "the killed run's sockets are still there";
    EXPECT_FALSE(now.empty()) << "the new run has its own";

    stopX();
    ASSERT_TRUE(waitFor([&] { return !next->running(); }, 30000)) << "the program outlived its display";
    EXPECT_TRUE(channelSockets(runtimeDir).empty()) << "left behind by a run whose display went away";
}

// Pixels of the first skin's blue face, composited over any background.
bool isFaceBlue(QRgb c) {
    return qBlue(c) >= 120 && qBlue(c) >= qRed(c) + 60;
}

bool isDialogLight(QRgb c) {
    return qRed(c) >= 200 && qGreen(c) >= 200 && qBlue(c) >= 200;
}

#define SWAY_OR_SKIP(...)                                                                                    \
    REQUIRE_TOOLS("sway", "swaymsg", "Xwayland", "setpriv", "xhost", "grim", ##__VA_ARGS__)

// sway with Qt's own Wayland platform (a usual choice among sway's users):
// the stamp and the options dialog of a first run float, at their own size,
// instead of taking a tile of the workspace each, and the icon is in
// waybar's tray. (sway centres them both, the dialog over the stamp; the
// second run has no dialog.)
TEST_F(Desktop, UnderSwayOnWaylandTheStampAndTheDialogFloatAndWaybarHasTheIcon) {
    SWAY_OR_SKIP("waybar", "dbus-daemon", "dbus-send");
    ASSERT_TRUE(startBus(true));
    ASSERT_TRUE(startSway(true));
    ASSERT_TRUE(waitFor([&] { return contains(registeredItems(), "method return"); }, 20000))
        << "waybar's tray watcher is not on the bus";
    ASSERT_TRUE(startServer({"--temp", "6.5"}));
    extraEnv["QT_QPA_PLATFORM"] = "wayland";
    // In a sanitizer build the Wayland libraries' own allocations are told
    // apart by their whole stacks (the suppressions name those libraries).
    if (const char* asan = std::getenv("ASAN_OPTIONS"); asan && *asan)
        extraEnv["ASAN_OPTIONS"] = std::string(asan) + ":fast_unwind_on_malloc=0";
    for (const bool firstRun : {true, false}) {
        SCOPED_TRACE(firstRun ? "first run" : "second run");
        if (!firstRun) saveSetting("Prov", "0");
        auto program = startProgram(true);
        ASSERT_TRUE(program);
        std::optional<SwayWindow> stamp, dialog;
        ASSERT_TRUE(waitFor(
            [&] {
                stamp = swayWindow("Calorvane");
                if (firstRun) dialog = swayWindow("Настройки");
                return stamp && (dialog || !firstRun);
            },
            20000))
            << program->errors();
        EXPECT_EQ(stamp->shell, "xdg_shell");
        EXPECT_EQ(stamp->type, "floating_con") << "the stamp takes a tile";
        EXPECT_EQ(stamp->rect.size(), QSize(200, 100));
        int drawn = 0;
        QImage shot;
        if (firstRun) {
            EXPECT_EQ(dialog->type, "floating_con") << "the dialog takes a tile";
            EXPECT_TRUE(waitFor(
                [&] {
                    return (drawn = countPixels(shot = swayScreenshot(), dialog->rect, isDialogLight)) >
                           50000;
                },
                20000))
                << "dialog pixels where sway shows it: " << drawn;
            keepScreenshot("sway-wayland-first-run", shot);
        } else {
            std::vector<std::string> items;
            EXPECT_TRUE(waitFor([&] { return !(items = itemList()).empty(); }, 20000)) << registeredItems();
            EXPECT_EQ(items.size(), 1u);
            EXPECT_TRUE(waitFor(
                [&] {
                    return (drawn = countPixels(shot = swayScreenshot(), stamp->rect, isFaceBlue)) > 5000;
                },
                20000))
                << "face pixels where sway shows the stamp: " << drawn;
            keepScreenshot("sway-wayland", shot);
        }
        EXPECT_TRUE(endProgram(*program));
    }
}

// sway through XWayland: the stamp floats, but sway centres it whatever the
// window asks (its position and the position hints alike), so the place it
// was put at is not stored over the one the user chose.
TEST_F(Desktop, UnderSwayThroughXWaylandTheStampFloatsAndTheStoredPlaceIsKept) {
    SWAY_OR_SKIP();
    ASSERT_TRUE(startSway(false));
    saveSetting("Prov", "0");
    saveSetting("PosMain", "360|252");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    std::optional<SwayWindow> stamp;
    ASSERT_TRUE(waitFor([&] { return (stamp = swayWindow("Calorvane")).has_value(); }, 20000))
        << program->errors();
    EXPECT_EQ(stamp->shell, "xwayland");
    EXPECT_EQ(stamp->type, "floating_con");
    EXPECT_TRUE(QRect(0, 0, 640, 480).contains(stamp->rect));
    RecordProperty("place", std::to_string(stamp->rect.x()) + "," + std::to_string(stamp->rect.y()));
    int blue = 0;
    QImage shot;
    EXPECT_TRUE(waitFor(
        [&] { return (blue = countPixels(shot = swayScreenshot(), stamp->rect, isFaceBlue)) > 5000; }, 20000))
        << "face pixels where sway shows the stamp: " << blue;
    keepScreenshot("sway-xwayland", shot);
    EXPECT_TRUE(endProgram(*program));
    EXPECT_EQ(setting("PosMain"), "360|252") << program->errors();
}

} // namespace cv::e2e
