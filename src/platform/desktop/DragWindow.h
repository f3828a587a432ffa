// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QWidget;

namespace cv::platform {

// Starts the window system's interactive move of the widget's top-level window,
// as if the user had pressed on its caption; call it from a mouse-press handler.
// Where the window system offers no such move (an X server without a window
// manager, for one), the window follows the mouse until the button is released.
// Returns false when nothing could be started (no window, no button held).
bool DragWindow(QWidget* window);

// Tests replace the move to record who asked for it; an empty hook restores
// the real one. Returns the previous hook.
using DragWindowHook = std::function<bool(QWidget* window)>;
DragWindowHook setDragWindowHook(DragWindowHook hook);

} // namespace cv::platform
