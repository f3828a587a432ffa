#pragma once

namespace cv::platform {

// Installs the message-box handler that shows a real Qt message box (modal,
// application-wide). The program calls it once after making its QApplication.
void installQtMessageBoxes();

} // namespace cv::platform
