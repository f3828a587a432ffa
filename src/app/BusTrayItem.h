// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "render/TrayIcon.h"

#include <QDBusVirtualObject>
#include <QIcon>
#include <QString>
#include <functional>

namespace cv::app {

// The tray icon as a StatusNotifierItem of the program's own on the session
// bus, for a host that came after the window system had chosen XEmbed for
// the run (it chooses once, as the first icon is made). It has no menu of its
// own on the bus: a host asks it for the context menu (ContextMenu), and the
// program opens its own menu then, as it does on an XEmbed tray. Activate is
// the left click.
//
// Bus name org.kde.StatusNotifierItem-<pid>-1, object /StatusNotifierItem,
// registered with the org.kde.StatusNotifierWatcher whenever it is shown.
class BusTrayItem final : public QDBusVirtualObject, public render::TrayItemSink {
public:
    // `onMouse` gets the tray's mouse messages (render::kMsg...), each from a
    // call posted after the host's request has been answered.
    explicit BusTrayItem(std::function<void(int)> onMouse);
    ~BusTrayItem() override;

    void show(const QIcon& icon, const QString& tip, bool all) override;
    void hide() override;

    const QString& serviceName() const { return service_; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QVariant property(const QString& name) const;
    QVariantMap allProperties() const;
    void signal(const char* name);

    std::function<void(int)> onMouse_;
    QString service_;
    QIcon icon_;
    QString tip_;
    bool published_ = false;
};

} // namespace cv::app
