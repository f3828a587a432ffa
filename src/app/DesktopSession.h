// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

class QCoreApplication;

namespace cv::app {

// The Qt platform the program should ask for, given the environment (a
// lookup returning "" for an unset variable): "xcb" in a Wayland session
// that also offers an X display (XWayland), where the stamp's position and
// "Впереди" work; "" to leave Qt's own choice (the user set QT_QPA_PLATFORM,
// or there is no X display).
std::string preferredQtPlatform(const std::function<std::string(const char*)>& env);

// Loads Qt's own texts (the standard dialogs and buttons) in the language of
// the interface (platform::interfaceLanguage()) into the application. False
// when the translation files are not installed.
bool installQtTranslations(QCoreApplication& app);

} // namespace cv::app
