// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/mColorSelect.h"

namespace cv::dialogs {

int32_t SelectColor(int32_t initial, QWidget* owner, platform::CustomColors& CustColors) {
    // Only the colour bits count: a chooser never hands back an alpha byte.
    if (const auto chosen = platform::chooseColor(initial, owner, CustColors)) return *chosen & 0xFFFFFF;
    return initial;
}

} // namespace cv::dialogs
