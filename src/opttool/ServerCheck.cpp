// SPDX-License-Identifier: GPL-3.0-or-later
#include "opttool/ServerCheck.h"

#include "base/Cp1251.h"
#include "base/NumberText.h"
#include "client/CacheText.h"
#include "protocol/TemperProtocol.h"
#include "platform/sockets/SocketShim.h"
#include "settings/Endpoints.h"

#include <QCoreApplication>
#include <optional>

namespace cv::opttool {

using namespace cv::platform;

// Asks a list of temperature servers over one UDP socket and keeps a result row for each. start()
// sends the requests and arms a notifier and a single-shot timer; poll() reads what has arrived
// and fills the matching rows; finish() ends the check, either at the timeout or as soon as no row
// is waiting. results_ and addresses_ share their index, and a row with a non-empty summary is
// settled. An open socket_ is what running() reports, so it is closed before the final onProgress
// call.
ServerCheck::ServerCheck() {
    timer_.setSingleShot(true);
    timer_.setInterval(kWaitMs);
    connect(&timer_, &QTimer::timeout, this, [this] { finish(); });
}

ServerCheck::~ServerCheck() {
    notifier_.reset();
    if (socket_ >= 0) socketClose(socket_);
}

void ServerCheck::start(const std::vector<std::string>& endpoints, const std::string& tag) {
    notifier_.reset();
    if (socket_ >= 0) socketClose(socket_);
    results_.clear();
    addresses_.clear();
    socket_ = socketOpen(kSockDgram, kIpProtoUdp);
    if (socket_ >= 0 && socketBind(socket_, SockAddr{}) != 0) {
        // A socket that cannot be bound is treated like one that did not open, so the tests of
        // socket_ < 0 below cover both.
        socketClose(socket_);
        socket_ = -1;
    }
    std::string request;
    try {
        request = protocol::buildTemperRequest(tag);
    } catch (...) {
        // A tag the builder rejects by throwing does not stop the check; the default tag goes out
        // instead.
        request = protocol::buildTemperRequest(protocol::kDefaultTag);
    }
    clock_.start();
    for (const std::string& e : endpoints) {
        Result r;
        r.endpoint = e;
        // Only a sound endpoint is looked up and asked; a text that is no
        // name never reaches the name server.
        const std::optional<Endpoint> endpoint = parseEndpoint(e);
        const uint32_t address = endpoint ? hostByName(endpoint->host) : kInaddrNone;
        const auto port = static_cast<uint16_t>(endpoint ? endpoint->port : kDefaultServerPort);
        // Pushed for unusable endpoints too, so that addresses_[i] stays the address of
        // results_[i].
        addresses_.push_back(SockAddr{address, port});
        if (socket_ < 0) {
            r.summary = QCoreApplication::translate("ServerCheck", "не удалось открыть сокет");
        } else if (!endpoint) {
            r.summary = QCoreApplication::translate("ServerCheck", "не адрес IPv4 и не имя узла");
        } else if (address == kInaddrNone) {
            r.summary = tr("имя не найдено");
        } else {
            r.address = inetNtoa(address);
            if (socketSendTo(socket_, request.data(), request.size(), SockAddr{address, port}) < 0)
                r.summary = tr("запрос не отправлен (ошибка %1)").arg(socketLastError());
        }
        results_.push_back(std::move(r));
    }
    if (socket_ < 0) {
        finish();
        return;
    }
    // The replies are read the moment they arrive, so the times shown are the
    // round trips themselves.
    notifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { poll(); });
    timer_.start();
    // Takes replies that came in during the sends. It also ends the check at once when no request
    // went out, instead of waiting for the timer.
    poll();
}

void ServerCheck::poll() {
    char buf[64];
    for (;;) {
        SockAddr from;
        size_t copied = 0;
        const long n = socketRecvFrom(socket_, buf, sizeof buf, 0, &from, &copied);
        // A negative result with copied bytes still counts as a reply, made of the part that
        // fitted into buf; without any bytes there is nothing more to read.
        if (n < 0 && copied == 0) break;
        const std::string bytes(buf, n < 0 ? copied : static_cast<size_t>(n));
        for (size_t i = 0; i < results_.size(); ++i) {
            Result& r = results_[i];
            // Skipping answered rows lets an endpoint listed twice get both its replies, the
            // second going to the second row. Rows whose request failed already have a summary and
            // take none, and a datagram from an unknown sender matches no row and is dropped.
            if (r.answered || addresses_[i].address != from.address || addresses_[i].port != from.port ||
                !r.summary.isEmpty())
                continue;
            r.answered = true;
            r.ms = clock_.elapsed();
            r.reply = fromCp1251(bytes);
            const QString took = tr("%1 мс").arg(r.ms);
            const auto reading = protocol::classifyReply(static_cast<int64_t>(bytes.size())) == protocol::ReplyKind::Reading
                                     ? protocol::decodeReadingReply(bytes)
                                     : std::nullopt;
            if (reading)
                r.summary = tr("%1 °C на %2, за %3")
                                .arg(QString::fromStdString(formatPattern(reading->temper, "+0.0;-0.0")))
                                .arg(QString::fromStdString(client::formatCacheTime(reading->time)))
                                .arg(took);
            else
                r.summary = tr("ответ не по протоколу «%1», за %2")
                                .arg(QString::fromStdString(r.reply))
                                .arg(took);
            if (onProgress) onProgress(false);
            break;
        }
    }
    bool waiting = false;
    for (const Result& r : results_)
        waiting = waiting || (!r.answered && r.summary.isEmpty());
    if (!waiting) finish();
}

void ServerCheck::finish() {
    timer_.stop();
    notifier_.reset();
    // Rows that failed in start() keep their own message.
    for (Result& r : results_)
        if (!r.answered && r.summary.isEmpty()) r.summary = tr("нет ответа за 2 с");
    if (socket_ >= 0) socketClose(socket_);
    socket_ = -1;
    if (onProgress) onProgress(true);
}

} // namespace cv::opttool
