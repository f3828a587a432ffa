// SPDX-License-Identifier: GPL-3.0-or-later
#include "opttool/ToolMain.h"

#include "opttool/frmOptTool.h"
#include "platform/desktop/Language.h"
#include "platform/desktop/LanguageQt.h"
#include "platform/desktop/MessageBoxQt.h"
#include "platform/desktop/QtTexts.h"
#include "platform/eventloop/QtEventLoop.h"
#include "settings/Paths.h"

#include <QApplication>
#include <QScreen>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace cv::opttool {

int runOptTool(int argc, char** argv, const std::function<void(frmOptTool&)>& started,
               const std::function<void(const std::string&)>& log) {
    const std::string first = argc >= 2 ? argv[1] : "";
    char* end = nullptr;
    errno = 0;
    const long handle = std::strtol(first.c_str(), &end, 10);
    if (argc != 2 || errno || end == first.c_str() || (*end != '|' && *end != '\0') || handle <= 0 ||
        handle > INT32_MAX) {
        std::fprintf(stderr,
                     "CalorvaneOpt.dll: this is the thermometer's options tool; it is started from the "
                     "thermometer's menu (\"Вид\") or by a double click on the stamp.\n");
        return 2;
    }
    const std::string reading = *end == '|' ? std::string(end + 1) : std::string();
    if (log) {
        log("args " + first);
        log("pid " + std::to_string(::getpid()));
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CalorvaneOpt"));
    // The tool speaks the thermometer's language; Qt's own texts (the colour
    // chooser, the standard buttons) with the first window that shows any.
    platform::loadTranslations();
    platform::installTranslations(app);
    platform::setQtTextsLoader([&app] { platform::installQtTranslations(app, platform::interfaceLanguage()); });
    platform::installQtMessageBoxes();
    platform::QtEventLoop loop;
    FolderPaths paths;
    InitPaths(paths);

    frmOptTool tool(static_cast<platform::ChannelHandle>(handle), reading, paths, &loop);
    if (log) tool.log = log;
    tool.onClosed = [] { QApplication::quit(); };
    std::string error;
    if (!tool.open(&error)) {
        std::fprintf(stderr, "CalorvaneOpt.dll: %s\n", error.c_str());
        return 1;
    }
    if (started) started(tool);
    // The middle of the screen keeps the window off the stamp, which stands at
    // the top-left corner until the user moves it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        tool.move(area.center() - QPoint(tool.width() / 2, tool.height() / 2));
    }
    tool.show();
    return app.exec();
}

} // namespace cv::opttool
