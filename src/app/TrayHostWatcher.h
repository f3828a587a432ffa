// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QDBusServiceWatcher;

namespace cv::app {

// Watches the session bus for StatusNotifierItem hosts: the watcher service
// coming (a panel started late, or restarted) and a host registering with a
// watcher. `onHostCame` is told which; the owner then puts the tray icon back
// (a new watcher knows none of the icons registered before) or makes it anew
// for the bus (an icon made while no host was registered speaks XEmbed only).
// XEmbed trays coming and going are followed by Qt itself. Without a session
// bus it does nothing.
class TrayHostWatcher : public QObject {
    Q_OBJECT
public:
    enum class Event { WatcherCame, HostRegistered };
    explicit TrayHostWatcher(std::function<void(Event)> onHostCame);

    // Whether a StatusNotifierItem watcher is on the session bus now: its
    // hosts read the icon's menu as soon as the icon is registered.
    static bool menuReaderPresent();
    // Whether that watcher has a host registered: what the window system asks
    // when it makes a tray icon, to choose StatusNotifierItem over XEmbed.
    static bool hostRegistered();

private slots:
    void hostRegisteredSignal();

private:
    QDBusServiceWatcher* watcher_ = nullptr;
    std::function<void(Event)> onHostCame_;
};

} // namespace cv::app
