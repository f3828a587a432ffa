// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sockets/SocketShim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cv::opttool {

// The "Проверить" button of the "Сервер" page: one temperature request to each
// endpoint, all sent at once from one UDP socket, and the replies collected for
// at most two seconds, each matched to the endpoint whose address and port it
// came from.
// The wait runs on the event loop, so the tool stays responsive; host names are
// looked up before the sends, blocking, as the thermometer's socket layer does.
class ServerCheck : public QObject {
    Q_DECLARE_TR_FUNCTIONS(ServerCheck)

public:
    struct Result {
        std::string endpoint;
        std::string address; // the dotted address it resolved to
        bool answered = false;
        std::string reply;   // the reply's text (UTF-8), when one came
        QString summary;     // what the page shows
        qint64 ms = -1;      // from the send to the reply
    };

    static constexpr int kWaitMs = 2000;

    ServerCheck();
    ~ServerCheck() override;

    // Starts a check; one already running is abandoned. `tag` is the request
    // tag the thermometer sends.
    void start(const std::vector<std::string>& endpoints, const std::string& tag);
    bool running() const { return socket_ >= 0; }
    const std::vector<Result>& results() const { return results_; }

    // Called after each reply and once at the end (finished true).
    std::function<void(bool finished)> onProgress;

private:
    void poll();
    void finish();

    int socket_ = -1;
    std::vector<Result> results_;
    std::vector<platform::SockAddr> addresses_; // where each endpoint was asked
    QTimer timer_; // the end of the wait
    std::unique_ptr<QSocketNotifier> notifier_;
    QElapsedTimer clock_;
};

} // namespace cv::opttool
