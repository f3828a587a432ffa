// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopSession.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace cv::app {

std::string preferredQtPlatform(const std::function<std::string(const char*)>& env) {
    if (!env("QT_QPA_PLATFORM").empty() || env("DISPLAY").empty())
        return {};
    const bool wayland = env("XDG_SESSION_TYPE") == "wayland" || !env("WAYLAND_DISPLAY").empty();
    return wayland ? "xcb" : "";
}

bool installQtTranslations(QCoreApplication& app) {
    // Every text of the program is Russian, whatever the user's locale, so
    // Qt's own texts are too.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* qtbase = new QTranslator(&app);
    if (!qtbase->load(QStringLiteral("qtbase_ru"), dir)) {
        delete qtbase;
        return false;
    }
    QCoreApplication::installTranslator(qtbase);
    return true;
}

} // namespace cv::app
