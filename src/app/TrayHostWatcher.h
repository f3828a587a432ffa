// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QDBusServiceWatcher;

namespace cv::app {

// Watches the session bus for a StatusNotifierItem host's watcher service
// coming (a panel started late, or restarted); `onHostCame` then puts the tray
// icon back, since a new watcher knows none of the icons registered before.
// XEmbed trays coming and going are followed by Qt itself. Without a session
// bus it does nothing.
class TrayHostWatcher : public QObject {
public:
    explicit TrayHostWatcher(std::function<void()> onHostCame);

    // Whether a StatusNotifierItem watcher is on the session bus now: its
    // hosts read the icon's menu as soon as the icon is registered.
    static bool menuReaderPresent();

private:
    QDBusServiceWatcher* watcher_ = nullptr;
    std::function<void()> onHostCame_;
};

} // namespace cv::app
