// SPDX-License-Identifier: GPL-3.0-or-later
#include "bar/BarMode.h"

#include "bar/BarFeed.h"
#include "base/AppError.h"
#include "net/modSocketCore.h"
#include "platform/desktop/LanguageQt.h"
#include "platform/eventloop/QtEventLoop.h"

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::bar {

namespace {

// Nothing is kept that an end could lose, so a signal ends the run on the spot,
// even inside a blocking write to a bar that stopped reading.
void endAtOnce(int) {
    _exit(0);
}

// The whole line and its newline, or false once standard output is gone.
bool writeLine(const std::string& line) {
    const std::string out = line + "\n";
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool outputClosed() {
    pollfd p{STDOUT_FILENO, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

void quit() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                              Qt::QueuedConnection);
}

} // namespace

std::optional<int> runIfAsked(int argc, char** argv) {
    std::optional<std::string> form;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bar") {
            form = i + 1 < argc ? argv[i + 1] : "";
            break;
        }
        if (a.rfind("--bar=", 0) == 0) {
            form = a.substr(6);
            break;
        }
    }
    if (!form) return std::nullopt;
    if (*form != "json" && *form != "text") {
        std::fprintf(stderr, "calorvane: --bar takes \"json\" or \"text\", not \"%s\"\n", form->c_str());
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = endAtOnce;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    // A core application only: no display is needed or opened.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Calorvane"));
    // The tooltip's words in the desktop's language.
    platform::loadTranslations();
    platform::installTranslations(app);
    platform::QtEventLoop loop;
    net::modSocketCore::setEventLoop(&loop);

    BarFeed feed(loop, *form == "json" ? BarForm::Json : BarForm::Text, [](const std::string& line) {
        if (!writeLine(line)) quit();
    });

    // A bar that goes away closes its end of the pipe; the run ends then, not
    // at the next change of the reading, which may be many minutes later.
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) {
        loop.watchSocket(STDOUT_FILENO, [](bool, bool) {
            if (outputClosed()) quit();
        });
    }

    const char* endpoints = std::getenv("CALORVANE_ENDPOINTS");
    try {
        feed.start(endpoints ? endpoints : "");
    } catch (const AppError& e) {
        std::fprintf(stderr, "calorvane: the temperature client did not start: %s (%d, %s)\n",
                     e.description().c_str(), e.number(), e.source().c_str());
        return 1;
    }
    return app.exec();
}

} // namespace cv::bar
