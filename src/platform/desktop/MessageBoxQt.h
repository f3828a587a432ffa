// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace cv::platform {

// Installs the message-box handler that shows real Qt message boxes (modal,
// application-wide), one at a time and each after the handler that asked for
// it has returned (see MessageBoxQueue). The program calls it once after
// making its QApplication.
void installQtMessageBoxes();

} // namespace cv::platform
