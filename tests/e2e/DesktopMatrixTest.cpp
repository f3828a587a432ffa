// SPDX-License-Identifier: GPL-3.0-or-later
// The program on real desktops: window managers, a compositor, XEmbed and
// StatusNotifierItem tray hosts on a private X server and session bus, all
// checked from outside the program.
#include "e2e/Desktop.h"

#include <QImage>
#include <algorithm>
#include <map>
#include <set>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace cv::e2e;

namespace {

// The shipped first skin is 200 by 100 pixels; the test screen 640 by 480.
constexpr int kStampW = 200;
constexpr int kStampH = 100;
const QRect kScreen(0, 0, 640, 480);

bool isDigitRed(QRgb c) {
    return qRed(c) >= 160 && qGreen(c) <= 90 && qBlue(c) <= 90;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

#define DESKTOP_OR_SKIP(...)                                                                                 \
    START_X_OR_SKIP();                                                                                       \
    REQUIRE_TOOLS("xprop", "xwininfo", "xdotool", "import", __VA_ARGS__)

} // namespace

// Taskbars and pagers list every managed window without skip-taskbar and
// skip-pager; the stamp carries both, and "above" exactly while "Впереди" is
// ticked.
TEST_F(Desktop, OpenboxWithACompositorKeepsTheStampOutOfTaskListsAndAboveWhileTicked) {
    DESKTOP_OR_SKIP("openbox", "xcompmgr");
    ASSERT_TRUE(startHost("openbox"));
    ASSERT_TRUE(startHost("xcompmgr"));
    saveSetting("Prov", "0");
    for (const char* top : {"True", "False"}) {
        SCOPED_TRACE(std::string("WinTop=") + top);
        saveSetting("WinTop", top);
        auto program = startProgram(true);
        ASSERT_TRUE(program);
        const auto stamp = waitForClient("Calorvane");
        ASSERT_TRUE(stamp) << program->errors();
        std::string state;
        const bool aboveWanted = std::string(top) == "True";
        EXPECT_TRUE(waitFor(
            [&] {
                state = clientState("Calorvane");
                return has(state, "_NET_WM_STATE_SKIP_TASKBAR") && has(state, "_NET_WM_STATE_SKIP_PAGER") &&
                       has(state, "_NET_WM_STATE_ABOVE") == aboveWanted;
            },
            5000))
            << state;
        EXPECT_TRUE(endProgram(*program));
    }
}

// tint2 docks the icon when it is there before the program and when it
// comes three seconds later, and again after it restarts; the icon shows the
// reading's digits in the colour of a reading above zero (red by default).
class LateTray : public Desktop, public ::testing::WithParamInterface<bool> {};

TEST_P(LateTray, Tint2DocksTheIconWhetherItStartsBeforeOrAfterTheProgramAndAfterARestart) {
    DESKTOP_OR_SKIP("openbox", "tint2");
    ASSERT_TRUE(startHost("openbox"));
    const bool late = GetParam();
    if (!late) {
        ASSERT_TRUE(startHost("tint2"));
    }
    ASSERT_TRUE(startServer({"--temp", "6.5"}));
    saveSetting("Prov", "0");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitFor([&] { return !served().empty(); }, 5000));
    if (late) {
        ASSERT_TRUE(waitForClient("Calorvane"));
        const auto since = std::chrono::steady_clock::now();
        waitForExactly([&] { return std::chrono::steady_clock::now() - since >= std::chrono::seconds(3); }, 4000);
        ASSERT_TRUE(startHost("tint2"));
    }
    std::optional<QRect> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = dockedIcon("tint2")).has_value(); }, 8000))
        << "the icon is not in tint2's tray";
    int red = 0;
    EXPECT_TRUE(waitFor([&] { return (red = countPixels(screenshot(), *icon, isDigitRed)) >= 6; }, 5000))
        << "red digit pixels in the icon: " << red;

    // The tray host restarts (a panel crash, a session reload).
    stopHost("tint2");
    ASSERT_TRUE(startHost("tint2"));
    EXPECT_TRUE(waitFor([&] { return dockedIcon("tint2").has_value(); }, 8000)) << "not back after a restart";
    for (const auto& w : clientWindows("Calorvane"))
        EXPECT_TRUE(has(wmState(w), "_NET_WM_STATE_SKIP_TASKBAR")) << "tint2's task bar would list " << w;
    EXPECT_TRUE(endProgram(*program));
}

INSTANTIATE_TEST_SUITE_P(Start, LateTray, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ThreeSecondsAfter" : "Before"; });

// xfce4-panel hosts StatusNotifierItems: the icon registers with its watcher,
// the menu it publishes is the program's own (read with GetLayout as the
// panel reads it), and after a panel restart the icon registers again.
TEST_F(Desktop, XfcePanelShowsTheIconOverStatusNotifierWithTheProgramsMenu) {
    DESKTOP_OR_SKIP("openbox", "xfce4-panel", "dbus-daemon", "dbus-send");
    ASSERT_TRUE(startBus());
    ASSERT_TRUE(startHost("openbox"));
    ASSERT_TRUE(startHost("xfce4-panel"));
    saveSetting("Prov", "0");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    std::string items;
    ASSERT_TRUE(waitFor([&] { return has(items = registeredItems(), "/StatusNotifierItem"); }, 8000)) << items;
    const size_t at = items.find("string \"") + 8;
    const std::string item = items.substr(at, items.find('"', at) - at);
    std::string labels;
    EXPECT_TRUE(waitFor([&] { return has(labels = menuLabels(item), "\"Впереди\""); }, 5000)) << labels;
    for (const char* caption : {"Скрыть", "Инд-р t°", "Положение", "Центр-Снизу", "Размер", "42", "Вид", "Формат",
                                "? °C" /* no reading yet */, "Масштаб", "Прозрачность", "Настройки", "О программе", "E_xit"})
        EXPECT_TRUE(has(labels, std::string("\"") + caption + "\"")) << caption;
    ASSERT_TRUE(waitForClient("Calorvane"));
    EXPECT_TRUE(waitFor([&] { return has(clientState("Calorvane"), "_NET_WM_STATE_SKIP_TASKBAR"); }, 5000))
        << "the panel's task list would list it";

    stopHost("xfce4-panel");
    ASSERT_TRUE(startHost("xfce4-panel"));
    EXPECT_TRUE(waitFor([&] { return has(items = registeredItems(), "/StatusNotifierItem"); }, 8000))
        << "not registered again after the panel restarted: " << items;
    EXPECT_TRUE(endProgram(*program));
}

// The menu the panel reads speaks the desktop's language, chosen from the
// variables as gettext programs choose it: English with no Cyrillic left for
// an English desktop, the program's own captions for a Russian one, German
// where LANGUAGE asks for it ahead of the locale.
TEST_F(Desktop, XfcePanelReadsTheMenuInTheDesktopsLanguage) {
    DESKTOP_OR_SKIP("openbox", "xfce4-panel", "dbus-daemon", "dbus-send");
    ASSERT_TRUE(startBus());
    ASSERT_TRUE(startHost("openbox"));
    ASSERT_TRUE(startHost("xfce4-panel"));
    saveSetting("Prov", "0");
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<std::string> captions;
        bool cyrillic;
    } cases[] = {
        {"English", {{"LANG", "en_US.UTF-8"}},
         {"Hide", "On top", "t° sign", "Enable", "Position", "Bottom centre", "Size", "Look", "Format", "Scale",
          "Transparency", "Options", "About", "E_xit"},
         false},
        {"Russian", {{"LANG", "ru_RU.UTF-8"}},
         {"Скрыть", "Впереди", "Инд-р t°", "Задействовать", "Положение", "Центр-Снизу", "Размер", "Вид", "Формат",
          "Масштаб", "Прозрачность", "Настройки", "О программе", "E_xit"},
         true},
        {"German", {{"LANGUAGE", "de"}, {"LANG", "en_US.UTF-8"}},
         {"Ausblenden", "Im Vordergrund", "t°-Zeichen", "Aktivieren", "Position", "Unten Mitte", "Größe", "Aussehen",
          "Format", "Skalierung", "Transparenz", "Einstellungen", "Über", "_Beenden"},
         false},
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = extraEnv;
        extraEnv["LC_ALL"] = "";
        extraEnv["LANGUAGE"] = "";
        for (const auto& [k, v] : c.env)
            extraEnv[k] = v;
        auto program = startProgram(true);
        extraEnv = before;
        ASSERT_TRUE(program);
        // This run's item: the one registered that no earlier run had.
        std::string items;
        std::string item;
        ASSERT_TRUE(waitFor(
            [&] {
                items = registeredItems();
                for (size_t at = items.find("string \""); at != std::string::npos; at = items.find("string \"", at)) {
                    at += 8;
                    const std::string name = items.substr(at, items.find('"', at) - at);
                    if (has(name, "/StatusNotifierItem") && !seen.count(name)) item = name;
                }
                return !item.empty();
            },
            8000))
            << items;
        seen.insert(item);
        std::string labels;
        EXPECT_TRUE(waitFor([&] { return has(labels = menuLabels(item), "\"" + c.captions[1] + "\""); }, 5000))
            << labels;
        for (const auto& caption : c.captions)
            EXPECT_TRUE(has(labels, "\"" + caption + "\"")) << caption;
        // Cyrillic letters are two bytes in UTF-8, the first 0xD0 to 0xD3.
        const bool cyrillic = std::any_of(labels.begin(), labels.end(), [](char ch) {
            return static_cast<unsigned char>(ch) >= 0xD0 && static_cast<unsigned char>(ch) <= 0xD3;
        });
        EXPECT_EQ(cyrillic, c.cyrillic) << labels;
        EXPECT_TRUE(endProgram(*program));
    }
}

// A panel that starts after the program (the usual case at login) still
// gets the icon, once: the window system chose XEmbed when no
// StatusNotifierItem host was there, and once the panel's host registers the
// icon leaves the XEmbed tray for an item of the program's own on the bus.
TEST_F(Desktop, XfcePanelStartedAfterTheProgramShowsTheIconOnce) {
    DESKTOP_OR_SKIP("openbox", "xfce4-panel", "dbus-daemon", "dbus-send");
    ASSERT_TRUE(startBus());
    ASSERT_TRUE(startHost("openbox"));
    saveSetting("Prov", "0");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitForClient("Calorvane"));
    const auto since = std::chrono::steady_clock::now();
    waitForExactly([&] { return std::chrono::steady_clock::now() - since >= std::chrono::seconds(3); }, 4000);
    ASSERT_TRUE(startHost("xfce4-panel"));
    std::vector<std::string> items;
    EXPECT_TRUE(waitFor([&] { return !(items = itemList()).empty(); }, 15000)) << registeredItems();
    EXPECT_EQ(items.size(), 1u) << registeredItems();
    EXPECT_TRUE(waitFor([&] { return !dockedIcon("").has_value(); }, 10000)) << "docked over XEmbed as well";
    EXPECT_TRUE(endProgram(*program));
}

// A tiling window manager frames floating windows; the stamp is stored and
// restored by its own area, so a restart puts it exactly where it was.
TEST_F(Desktop, UnderI3ARestartPutsTheStampExactlyWhereItWas) {
    DESKTOP_OR_SKIP("i3");
    ASSERT_TRUE(startHost("i3"));
    saveSetting("Prov", "0");
    saveSetting("PosMain", "100|80");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto program = startProgram(true);
        ASSERT_TRUE(program);
        const auto stamp = waitForClient("Calorvane");
        ASSERT_TRUE(stamp) << program->errors();
        std::optional<QRect> r;
        EXPECT_TRUE(waitFor([&] { return (r = clientRect("Calorvane")) && r->topLeft() == QPoint(100, 80); }, 5000))
            << (r ? r->x() : -1) << "," << (r ? r->y() : -1);
        EXPECT_TRUE(endProgram(*program));
        EXPECT_EQ(setting("PosMain"), "100|80");
    }
}

// A place stored on a larger screen, at 1× and at 2×: the stamp lands fully
// on the screen, the least distance moved, and a restart at the same factor
// puts it exactly there again.
class ScaleFactor : public Desktop, public ::testing::WithParamInterface<int> {};

TEST_P(ScaleFactor, AStoredPlaceOffTheScreenLandsFullyOnItAndARestartKeepsIt) {
    DESKTOP_OR_SKIP("openbox");
    const int factor = GetParam();
    extraEnv["QT_SCALE_FACTOR"] = std::to_string(factor);
    ASSERT_TRUE(startHost("openbox"));
    saveSetting("Prov", "0");
    saveSetting("PosMain", "5000|5000");
    const QRect expected(kScreen.width() - kStampW * factor, kScreen.height() - kStampH * factor, kStampW * factor,
                         kStampH * factor);
    std::string stored;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto program = startProgram(true);
        ASSERT_TRUE(program);
        const auto stamp = waitForClient("Calorvane");
        ASSERT_TRUE(stamp) << program->errors();
        std::optional<QRect> r;
        EXPECT_TRUE(waitFor([&] { return (r = clientRect("Calorvane")) && *r == expected; }, 5000))
            << (r ? r->x() : -1) << "," << (r ? r->y() : -1) << " " << (r ? r->width() : -1);
        EXPECT_TRUE(endProgram(*program));
        if (run == 0) {
            stored = setting("PosMain").value_or("");
        } else {
            EXPECT_EQ(setting("PosMain"), stored) << "the second run stored the same place";
        }
    }
    // Stored in Qt's logical pixels: the device place divided by the factor.
    EXPECT_EQ(stored, std::to_string(expected.x() / factor) + "|" + std::to_string(expected.y() / factor));
}

INSTANTIATE_TEST_SUITE_P(Factors, ScaleFactor, ::testing::Values(1, 2),
                         [](const auto& info) { return "Times" + std::to_string(info.param); });

// The first run: the options dialog opens beside the always-on-top stamp,
// not under it, and has the keyboard, so the first Esc cancels the dialog
// (which on a first run still stores the choices) instead of ending the
// program.
TEST_F(Desktop, OnTheFirstRunTheOptionsDialogOpensClearOfTheStampAndTakesEsc) {
    DESKTOP_OR_SKIP("openbox");
    ASSERT_TRUE(startHost("openbox"));
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    const auto dialog = waitForClient("Настройки");
    ASSERT_TRUE(dialog) << program->errors();
    std::optional<QRect> d, s;
    ASSERT_TRUE(waitFor([&] { return (d = rectOf(*dialog)) && (s = clientRect("Calorvane")); }, 5000));
    EXPECT_FALSE(d->intersects(*s)) << "dialog " << d->x() << "," << d->y() << " stamp " << s->x() << "," << s->y();
    EXPECT_TRUE(kScreen.contains(*d));
    std::string active;
    EXPECT_TRUE(waitFor(
        [&] {
            active = run({"xdotool", "getactivewindow"});
            return !active.empty() && std::stoul(active) == std::stoul(*dialog, nullptr, 16);
        },
        5000))
        << "active window " << active << ", dialog " << *dialog;
    run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return setting("Prov").has_value(); }, 5000)) << "the first run's choices";
    EXPECT_TRUE(program->running()) << "Esc ended the program";
    EXPECT_TRUE(waitFor([&] { return clientWindows("Настройки").empty(); }, 5000)) << "the dialog closed";
    EXPECT_TRUE(endProgram(*program));
}

// The end of a session: a hang-up ends the program as SIGTERM does, and a
// display that goes away still leaves the settings saved.
TEST_F(Desktop, AHangUpOrALostDisplayStillSavesTheSettings) {
    DESKTOP_OR_SKIP("openbox");
    ASSERT_TRUE(startHost("openbox"));
    saveSetting("Prov", "0");
    saveSetting("PosMain", "30|40");
    auto first = startProgram(true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForClient("Calorvane"));
    ASSERT_TRUE(first->signalAndWait(SIGHUP, 5000));
    EXPECT_TRUE(WIFEXITED(first->status().value_or(-1)) && WEXITSTATUS(*first->status()) == 0);
    EXPECT_EQ(setting("IndShow"), "1") << "shutdown saves the indicator's switch";
    EXPECT_EQ(setting("PosMain"), "30|40");

    fs::remove(fs::path(configDir) / "Calorvane" / "settings.store");
    saveSetting("Prov", "0");
    saveSetting("PosMain", "50|60");
    auto second = startProgram(true);
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitForClient("Calorvane"));
    stopX();
    EXPECT_TRUE(waitFor([&] { return !second->running(); }, 5000)) << "the program outlived its display";
    EXPECT_EQ(setting("IndShow"), "1") << "the settings were saved as the program ended";
    EXPECT_EQ(setting("PosMain"), "50|60");
}

// One thermometer per user: a second start hands over to the running one,
// which shows its hidden stamp; a killed program's lock blocks nothing.
TEST_F(Desktop, ASecondStartShowsTheRunningStampAndEndsAndAKilledOneBlocksNothing) {
    DESKTOP_OR_SKIP("openbox", "tint2");
    ASSERT_TRUE(startHost("openbox"));
    ASSERT_TRUE(startHost("tint2")); // with a tray host a hidden stamp stays hidden
    saveSetting("Prov", "0");
    saveSetting("Show", "False");
    auto first = startProgram(true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitFor([&] { return dockedIcon("tint2").has_value(); }, 8000));
    EXPECT_TRUE(clientWindows("Calorvane").empty()) << "the stamp is hidden";

    auto second = startProgram(true);
    ASSERT_TRUE(second);
    EXPECT_TRUE(waitFor([&] { return !second->running(); }, 8000));
    EXPECT_TRUE(WIFEXITED(second->status().value_or(-1)) && WEXITSTATUS(*second->status()) == 0);
    EXPECT_EQ(second->output(), "Calorvane is already running: its stamp has been brought forward.\n");
    const auto stamp = waitForClient("Calorvane");
    ASSERT_TRUE(stamp) << "the running program showed its stamp";
    EXPECT_TRUE(isViewable(*stamp));
    EXPECT_EQ(setting("Show"), "True");

    ASSERT_TRUE(first->signalAndWait(SIGKILL, 5000));
    auto third = startProgram(true);
    ASSERT_TRUE(third);
    EXPECT_TRUE(waitForClient("Calorvane")) << "a new start after a kill runs: " << third->output();
    EXPECT_TRUE(third->running());
    EXPECT_TRUE(endProgram(*third));
}

// With no tray host a hidden stamp could never come back; it is shown.
TEST_F(Desktop, WithoutATrayHostAHiddenStampIsShownAtStart) {
    DESKTOP_OR_SKIP("openbox");
    ASSERT_TRUE(startHost("openbox"));
    saveSetting("Prov", "0");
    saveSetting("Show", "False");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    ASSERT_TRUE(waitForClient("Calorvane")) << program->errors();
    EXPECT_TRUE(waitFor(
        [&] {
            const auto found = clientWindows("Calorvane");
            return found.size() == 1 && isViewable(found.front());
        },
        5000));
    EXPECT_TRUE(endProgram(*program));
    EXPECT_EQ(setting("Show"), "False") << "the stored choice is kept for a desktop with a tray";
}

// The scale dialog opened from the menu of a stamp near the bottom of the
// screen opens above the stamp, measured with the window manager's frame,
// and lies fully on the screen.
TEST_F(Desktop, TheScaleDialogOfAStampNearTheBottomOpensAboveItFullyOnScreen) {
    DESKTOP_OR_SKIP("openbox");
    ASSERT_TRUE(startHost("openbox"));
    saveSetting("Prov", "0");
    saveSetting("PosMain", "220|370");
    auto program = startProgram(true);
    ASSERT_TRUE(program);
    std::optional<QRect> stamp;
    ASSERT_TRUE(waitFor([&] { return (stamp = clientRect("Calorvane")) && stamp->topLeft() == QPoint(220, 370); },
                        5000));
    // Right click on the stamp opens its menu; "Масштаб" is its sixth item.
    // The keys go to the menu once it shows; if they came too early for it,
    // the menu is opened again.
    std::vector<std::string> keys = {"xdotool", "key", "--delay", "30"};
    for (int i = 0; i < 6; ++i)
        keys.push_back("Down");
    keys.push_back("Return");
    const std::string title = "Регулирование: клавиши стрелок, PgUp, PgDn";
    std::optional<std::string> dialog;
    const auto dialogShown = [&] {
        const auto found = clientWindows(title);
        if (found.size() == 1) dialog = found.front();
        return found.size() == 1;
    };
    ASSERT_TRUE(waitFor(
        [&] {
            if (dialogShown()) return true;
            if (!openMenuAt(300, 420)) return false;
            run(keys);
            return waitFor(dialogShown, 2000);
        },
        15000))
        << "the scale dialog did not open";
    std::optional<QRect> own;
    QRect frame;
    EXPECT_TRUE(waitFor(
        [&] {
            own = rectOf(*dialog);
            // _NET_FRAME_EXTENTS: left, right, top, bottom.
            const std::string ext = run({"xprop", "-id", *dialog, "_NET_FRAME_EXTENTS"});
            int l = 0, r = 0, t = 0, b = 0;
            if (!own || std::sscanf(ext.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &l, &r, &t, &b) != 4)
                return false;
            frame = own->adjusted(-l, -t, r, b);
            // Above the stamp, to the pixel the twips allow.
            return kScreen.contains(frame) && frame.bottom() <= stamp->top() && t > 0;
        },
        5000))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(endProgram(*program));
}
