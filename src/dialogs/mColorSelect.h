// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/desktop/ColorDialog.h"

#include <cstdint>

class QWidget;

namespace cv::dialogs {

// Shows the colour chooser over `owner`, opened in full and starting with
// `initial` (0xBBGGRR). Returns the chosen colour when the user confirms,
// otherwise `initial`. The custom colours are the run's own (DialogsState).
int32_t SelectColor(int32_t initial, QWidget* owner, platform::CustomColors& CustColors);

} // namespace cv::dialogs
