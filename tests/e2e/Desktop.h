// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "e2e/EndToEnd.h"

#include <QRect>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cv::e2e {

// The end-to-end fixture on a real desktop: the private X server of
// EndToEnd with window managers, a compositor, tray hosts and a private
// session bus, each a child process of the test, and the X tools that look at
// the program from outside (xprop, xwininfo, xdotool, dbus-send).
class Desktop : public EndToEnd {
protected:
    ~Desktop() override;

    // Every tool the test needs, or the reason the test cannot run: the test
    // skips on a machine without them and fails in CI.
    std::string missingTools(const std::vector<std::string>& tools) const;

    // Starts a host on the X server: "openbox", "i3", "fluxbox" (with its tray
    // in its tool bar), "xcompmgr", "tint2", "trayer" (a tray 14 pixels high),
    // "xfce4-panel" or "lxqt-panel" (with only its status notifier; both
    // need startBus first). Waits until it has taken its part of the screen
    // (the window manager's check window, the compositor's selection, the
    // tray's window and selection, the panel's bus name or its host
    // registered with the watcher).
    ::testing::AssertionResult startHost(const std::string& name);
    void stopHost(const std::string& name);
    // A private session bus for the hosts and the program; with `anyUser`,
    // one that hosts run as another user (sway's) may use too.
    ::testing::AssertionResult startBus(bool anyUser = false);

    // A headless sway (640 by 480, XWayland on) run as an unprivileged user
    // of its own (sway refuses root; made when missing) with a runtime folder
    // of its own, and with `waybar` its bar with a tray (start the bus with
    // anyUser first). Afterwards `display` is XWayland's, and
    // extraEnv["WAYLAND_DISPLAY"] sway's socket for programs started after.
    ::testing::AssertionResult startSway(bool waybar);
    // The container sway keeps for the window named `title`: its type
    // ("con", or "floating_con"), its shell ("xdg_shell" or "xwayland") and
    // its rectangle, and whether sway shows it; nullopt while there is none.
    struct SwayWindow {
        std::string type;
        std::string shell;
        QRect rect;
        bool visible = false;
    };
    std::optional<SwayWindow> swayWindow(const std::string& title);
    // The whole sway output (grim), or a null image.
    QImage swayScreenshot();

    // Runs a tool to its end (at most 5 s) and returns what it printed.
    std::string run(const std::vector<std::string>& argv);

    // The program's managed windows named `title` (in the window manager's
    // client list).
    std::vector<std::string> clientWindows(const std::string& title);
    // The one managed window named `title`, waiting up to `ms` for it.
    std::optional<std::string> waitForClient(const std::string& title, int ms = 8000);
    // The window's rectangle on the screen (its own area, frame not counted).
    std::optional<QRect> rectOf(const std::string& window);
    // The same, and the _NET_WM_STATE atoms, of the one managed window named
    // `title`, looked up afresh (a window that changes its flags may be made
    // anew under another id).
    std::optional<QRect> clientRect(const std::string& title);
    std::string clientState(const std::string& title);
    bool isViewable(const std::string& window);
    // The atoms of the window's _NET_WM_STATE.
    std::string wmState(const std::string& window);
    // The tray icon docked in an XEmbed tray: the rectangle of our window
    // inside the tray host's window tree (any host's when the name is empty).
    std::optional<QRect> dockedIcon(const std::string& hostName);
    // Whether a client of the X server owns the selection (a tray host owns
    // "_NET_SYSTEM_TRAY_S0" once it takes icons).
    bool selectionOwned(const std::string& selection);
    // The program's pop-up menu while it is shown: a visible override-redirect
    // window of the program.
    std::optional<QRect> shownMenu();
    // Right-clicks at x, y and waits until the program's menu shows; the
    // click is repeated while it does not (a click that came before the
    // window took input).
    ::testing::AssertionResult openMenuAt(int x, int y);
    // The StatusNotifierItems registered with the watcher.
    std::string registeredItems();
    // The labels of the item's menu, read with com.canonical.dbusmenu GetLayout.
    std::string menuLabels(const std::string& item);
    // The registered items ("service/path"), one each, from registeredItems().
    std::vector<std::string> itemList();
    // Whether a menu of the program is open: a viewable window of its as tall
    // as its menu (the stamp is 100 pixels high; no dialog may be open).
    bool menuOpen();
    // LXQt's panel with only its status notifier, started before the program
    // or well after it: the icon is registered once, its digits are on the
    // panel, and its menu and left click work (MoreDesktopsTest).
    void checkIconOnLxqtPanel(bool panelLate);

    // Keeps a screenshot as a PNG in $CALORVANE_E2E_SHOTS when that is set, so
    // that a person can look at what a test saw.
    void keepScreenshot(const std::string& name, const QImage& shot);

private:
    // Runs argv as sway's user (setpriv) when the tests run as root.
    std::vector<std::string> asSwayUser(std::vector<std::string> argv) const;
    std::string swayDir_;
    std::string swaySocket_;
    std::string swayWayland_;
    std::string swayUid_, swayGid_;
    std::map<std::string, std::unique_ptr<Child>> hosts_;
    std::unique_ptr<Child> bus_;
    int tools_ = 0;
};

// Skips (fails in CI) when a tool is missing.
#define REQUIRE_TOOLS(...)                                                                                   \
    do {                                                                                                     \
        const std::string missing = missingTools({__VA_ARGS__});                                             \
        if (!missing.empty()) {                                                                              \
            if (::cv::e2e::inCi()) FAIL() << missing;                                                        \
            GTEST_SKIP() << missing;                                                                         \
        }                                                                                                    \
    } while (0)

} // namespace cv::e2e
