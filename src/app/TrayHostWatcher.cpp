// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayHostWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace cv::app {

TrayHostWatcher::TrayHostWatcher(std::function<void()> onHostCame) : onHostCame_(std::move(onHostCame)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    watcher_ = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                       QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (onHostCame_)
            onHostCame_();
    });
}

} // namespace cv::app

namespace cv::app {

bool TrayHostWatcher::menuReaderPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
    return registered.isValid() && registered.value();
}

} // namespace cv::app
