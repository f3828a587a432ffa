// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace cv::platform {

// The toolkit's own texts (standard buttons, the colour dialog, the edit
// menus of text boxes) are loaded when the first window that can show them is
// made, not at start: the stamp and the tray never show one, and an idle
// program then keeps no catalogue of them in memory.
//
// setQtTextsLoader installs what loads them (the program's main does); every
// maker of such a window calls needQtTexts() before it makes one, which runs
// the loader the first time and does nothing after (nor without a loader).
void setQtTextsLoader(std::function<void()> load);
void needQtTexts();

} // namespace cv::platform
