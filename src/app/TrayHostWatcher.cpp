#include "app/TrayHostWatcher.h"

#include <QDBusConnection>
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
