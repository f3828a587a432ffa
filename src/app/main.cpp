// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "app/DesktopSession.h"
#include "app/SingleInstance.h"
#include "app/frmMain.h"
#include "bar/BarMode.h"
#include "history/HistoryCsv.h"
#include "historyview/HistoryWindow.h"
#include "platform/desktop/LanguageQt.h"
#include "platform/desktop/MessageBoxQt.h"
#include "platform/desktop/QtTexts.h"
#include "platform/eventloop/QtEventLoop.h"
#include "settings/ProgramState.h"

#include <QApplication>
#include <QPixmapCache>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// SIGINT, SIGTERM and SIGHUP (the terminal or the session going away) end the
// program as "E&xit" does, so that the settings are saved: the handler only
// writes a byte, and the loop runs the unload.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = write(signalPipe[1], &b, 1);
}

void watchSignals(cv::platform::EventLoop& loop, cv::app::frmMain& main) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    loop.watchSocket(signalPipe[0], [&main](bool readable, bool) {
        char buf[16];
        if (readable && read(signalPipe[0], buf, sizeof buf) > 0)
            main.mnuExit_Click();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

// Qt ends the process with exit() when its display connection breaks, at
// any moment once it is connected: also in the middle of the start-up, where
// the stamp is already on the screen. The settings are saved on the way out,
// as the unload would save them.
cv::app::frmMain* g_running = nullptr;

void saveOnExit() {
    if (g_running)
        g_running->SaveOnLostDisplay();
}

std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The offscreen platform says so whenever a window is raised or activated,
// which the stamp does often; that is expected there and only buries the
// readings it prints.
void quietOffscreen(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtDebugMsg || msg.contains(QLatin1String("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(msg));
}

} // namespace

int main(int argc, char** argv) {
    // The interface speaks the desktop's language, from the first line it
    // prints (--help, "already running") on.
    cv::platform::loadTranslations();
    // --help, --version and options the program does not take are answered
    // before any display, lock or hand-over.
    if (const auto answer = cv::app::answerCommandLine(std::vector<std::string>(argv, argv + argc))) {
        std::fputs(answer->out.c_str(), stdout);
        std::fputs(answer->err.c_str(), stderr);
        return answer->status;
    }
    // A status bar's feed: no window, no tray, no hand-over to a running stamp.
    if (const auto status = cv::bar::runIfAsked(argc, argv)) return *status;
    // The stored readings as CSV, for spreadsheets and scripts.
    if (const auto status = cv::history::runCsvIfAsked(argc, argv)) return *status;
    // The history window, in a process of its own beside the thermometer.
    if (const auto status = cv::historyview::runViewerIfAsked(argc, argv)) return *status;
    // One thermometer per user: a second start brings the first one forward.
    cv::app::SingleInstance instance;
    if (const auto outcome = instance.claim(); outcome != cv::app::SingleInstance::Outcome::First) {
        std::printf("%s\n", cv::app::SingleInstance::message(outcome).c_str());
        return outcome == cv::app::SingleInstance::Outcome::HandedOver ? 0 : 1;
    }
    // Under Wayland, XWayland keeps the stamp's place and "Впереди".
    if (const std::string platform = cv::app::preferredQtPlatform(envText); !platform.empty())
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);

    QApplication app(argc, argv);
    cv::platform::installTranslations(app);
    // Qt's own texts come with the first window that shows any.
    cv::platform::setQtTextsLoader([&app] { cv::app::installQtTranslations(app); });
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        qInstallMessageHandler(quietOffscreen);
    QApplication::setApplicationName(QStringLiteral("Calorvane"));
    // Qt's pixmap cache keeps a 30-second clean-up timer running while it
    // holds anything, and every icon handed to the window system (the stamp's
    // window icon, the tray's each reading) puts a pixmap in it: a wake-up of
    // an idle program for nothing, since those pixmaps are never asked for
    // again. Without the cache the few dialogs draw their frames anew.
    QPixmapCache::setCacheLimit(0);
    // The stamp and the tray live on after any dialog closes; the program ends
    // only through the main window's unload.
    QApplication::setQuitOnLastWindowClosed(false);
    cv::platform::installQtMessageBoxes();

    cv::platform::QtEventLoop loop;
    cv::ProgramState state;
    std::vector<std::string> args(argv, argv + argc);
    cv::app::frmMain main(loop, state, args);
    // Quitting from inside a handler is left to the loop, after the handler returns.
    main.onUnloaded = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };

    // Without a display (Qt's offscreen platform) the tooltip is the only way to
    // see a reading, so it is printed as it changes.
    if (const char* p = std::getenv("CALORVANE_PRINT_TOOLTIP"); p && *p && std::string(p) != "0") {
        main.onTooltipChanged = [](const std::string& tip) {
            std::string line = tip;
            for (auto& c : line)
                if (c == '\r' || c == '\n')
                    c = ' ';
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
    }

    // The first provider's endpoints can be pointed elsewhere for a deployment
    // (and for the end-to-end tests, which run their server on its own address).
    if (const char* e = std::getenv("CALORVANE_ENDPOINTS"); e && *e)
        main.setEndpointOverride(e);
    watchSignals(loop, main);
    // Handlers registered at exit run in the reverse order, each before the
    // objects made before it are destroyed. This one covers the start-up; the
    // one after it runs first for a display lost later, while everything the
    // start-up made is still there (the save runs once).
    g_running = &main;
    std::atexit(saveOnExit);
    main.Form_Load();
    if (main.loaded() && !main.stamp().isVisible() && !main.stamp().isHidden())
        main.stamp().show();
    cv::platform::TextChannel instanceChannel(&loop);
    if (!instance.listen(instanceChannel, [&main] { main.HandOver(); }))
        std::fprintf(stderr, "calorvane: a second start cannot hand over: %s\n", instance.error().c_str());
    std::atexit(saveOnExit);
    const int rc = app.exec();
    g_running = nullptr;
    return rc;
}
