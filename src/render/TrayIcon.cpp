// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/TrayIcon.h"

#include <QMenu>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <cmath>

namespace cv::render {

namespace {

std::string cutTip(const std::string& tip) {
    const QList<uint> chars = QString::fromStdString(tip).toUcs4();
    if (chars.size() <= kTrayTipChars)
        return tip;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), kTrayTipChars).toStdString();
}

int messageFor(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger: return kMsgLeftButtonDown;
    case QSystemTrayIcon::Context: return kMsgRightButtonUp;
    case QSystemTrayIcon::DoubleClick: return kMsgLeftButtonDblClk;
    case QSystemTrayIcon::MiddleClick: return kMsgMiddleButtonUp;
    default: return 0;
    }
}

} // namespace

namespace {

// Whether an icon shown now can ever be docked. On X11 Qt waits for a tray
// that comes later; on another platform the icon goes to a StatusNotifierItem
// host, and without one there Qt would fall back to looking for an X11 tray
// the platform cannot have (and say so on stderr at every start). The icon
// is shown there once a host appears (reinstall).
bool canDock() {
    return QGuiApplication::platformName() == QLatin1String("xcb") || QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() {
    if (tray_)
        tray_->hide();
}

void TrayIcon::TrayIconShow(int action, const QIcon& icon, const std::string& tip, int id) {
    id_ = id;
    if (action == -1) {
        icon_ = icon;
        tip_ = cutTip(tip);
        if (!tray_) {
            tray_ = std::make_unique<QSystemTrayIcon>();
            QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 const int m = messageFor(reason);
                                 // The host or Qt has opened the menu already.
                                 if (m == kMsgRightButtonUp && menu_)
                                     return;
                                 if (m != 0 && onMouseMessage)
                                     onMouseMessage(m);
                             });
        }
        if (menu_)
            tray_->setContextMenu(menu_);
        added_ = true;
        modify(true);
        // Shown even while no tray host exists: Qt then waits for one.
        if (!sink_ && canDock())
            tray_->show();
    } else if (action == 0) {
        added_ = false;
        if (tray_)
            tray_->hide();
        if (sink_)
            sink_->hide();
    }
}

void TrayIcon::TrayTipSet(const std::string& tip, std::optional<int> id) {
    tip_ = cutTip(tip);
    if (id)
        id_ = *id;
    modify();
}

void TrayIcon::TrayIconChange(const QIcon& icon, std::optional<int> id) {
    icon_ = icon;
    modify();
    if (id)
        id_ = *id;
}

void TrayIcon::setContextMenu(QMenu* menu) {
    menu_ = menu;
    if (tray_)
        tray_->setContextMenu(menu);
}

void TrayIcon::reinstall() {
    if (!tray_ || !added_)
        return;
    if (sink_) {
        modify(true);
        return;
    }
    tray_->hide();
    modify(true);
    if (canDock())
        tray_->show();
}

void TrayIcon::handOverTo(std::unique_ptr<TrayItemSink> sink) {
    if (!tray_ || !sink)
        return;
    tray_->hide();
    sink_ = std::move(sink);
    if (added_)
        modify(true);
}

bool TrayIcon::isShown() const {
    if (sink_)
        return added_;
    return tray_ && tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::modify(bool all) {
    // Like the notification area, a modification of an icon that is not added
    // changes nothing on screen; the record keeps the values all the same.
    if (!tray_ || !added_)
        return;
    if (sink_) {
        QString shown = QString::fromStdString(tip_);
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (all || icon_.cacheKey() != shownIcon_ || shown != sinkTip_) {
            sink_->show(icon_, shown, all);
            shownIcon_ = icon_.cacheKey();
            sinkTip_ = shown;
        }
        return;
    }
    // The host is told only what differs from what it shows: the same icon
    // again would have an XEmbed tray repaint it and a StatusNotifierItem
    // host fetch all of its sizes, for the same picture.
    if (all || icon_.cacheKey() != shownIcon_) {
        tray_->setIcon(icon_);
        shownIcon_ = icon_.cacheKey();
    }
    QString shown = QString::fromStdString(tip_);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (all || shown != tray_->toolTip())
        tray_->setToolTip(shown);
}

void TrayCallbackHandler::TrayCallback(int mouseMessage) {
    if (busy_)
        return;
    busy_ = true;
    // The flag must be cleared however the action ends.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{busy_};
    if (mouseMessage == kMsgLeftButtonDown) {
        if (mnuShow_Click)
            mnuShow_Click();
    } else if (mouseMessage == kMsgRightButtonUp) {
        if (SetMenu)
            SetMenu();
    }
}

int TrayCallbackHandler::messageFromX(double xTwips, double twipsPerPixelX) {
    return static_cast<int>(std::nearbyint(xTwips / twipsPerPixelX));
}

} // namespace cv::render
