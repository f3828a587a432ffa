// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopSession.h"

#include "platform/desktop/Language.h"
#include "platform/desktop/LanguageQt.h"

namespace cv::app {

std::string preferredQtPlatform(const std::function<std::string(const char*)>& env) {
    if (!env("QT_QPA_PLATFORM").empty() || env("DISPLAY").empty())
        return {};
    const bool wayland = env("XDG_SESSION_TYPE") == "wayland" || !env("WAYLAND_DISPLAY").empty();
    return wayland ? "xcb" : "";
}

bool installQtTranslations(QCoreApplication& app) {
    // Qt's texts speak the language of the program's own.
    return platform::installQtTranslations(app, platform::interfaceLanguage());
}

} // namespace cv::app
