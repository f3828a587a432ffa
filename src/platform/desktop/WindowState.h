// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;
class QWindow;

namespace cv::platform {

// Asks the window manager to keep a window out of every taskbar, pager and
// window switcher (the EWMH states skip-taskbar and skip-pager). On X11 the
// states are written onto the window before it is mapped, where the window
// manager reads them, and asked for again once it is mapped; elsewhere the
// call does nothing. Call it each time the window is about to be shown: a
// window manager drops the states when a window is withdrawn.
void keepOutOfTaskbar(QWindow& window);

// Shows a window that the user's own action brought up (an error window, a
// message box) so that it can be seen and used at once: above the window the
// user works in, even one of another program (the options tool), and with the
// keyboard. Call it before the window is shown (show(), exec()); it acts once,
// when the window is first exposed. On X11 the activation is asked of the
// window manager as a user's request (_NET_ACTIVE_WINDOW from a pager), which
// its focus-stealing prevention does not turn down as it does an
// application's own; elsewhere it raises and activates the window.
void presentWhenShown(QWidget& widget);

// True when the platform reports and honours the positions of top-level
// windows (X11, Windows); false on native Wayland, where the compositor
// places windows and reports every position as 0,0.
bool windowPositionsReliable();

// True when the X display is XWayland's (a Wayland compositor's X server):
// there the compositor may place a window where it likes as it maps it (sway
// centres every floating one), whatever the window asked for.
bool displayIsXWayland();

// The size of the whole desktop (every monitor) in the window system's own
// pixels, where it tells (the root window on X11); false elsewhere. With a
// scale factor Qt's logical sizes are rounded from these.
bool desktopDevicePixels(int& width, int& height);

} // namespace cv::platform
