// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopNotifier.h"

#include "reading/TemperFormat.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <cmath>
#include <cstdio>

namespace cv::app {

namespace {

// "+6.0 °C 18.12.2026 в 20:42", the tooltip's reading on one line.
QString readingText(double t, const DateTime& time) {
    QString s = QString::fromStdString(reading::TooltipText(t, time));
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return s;
}

} // namespace

QString alertSummary(const history::Alert& a) {
    switch (a.kind) {
    case history::AlertKind::Low:
        return QCoreApplication::translate("Alerts", "Температура опустилась до порога");
    case history::AlertKind::High:
        return QCoreApplication::translate("Alerts", "Температура поднялась до порога");
    case history::AlertKind::Silent:
        return QCoreApplication::translate("Alerts", "Нет показаний");
    case history::AlertKind::Back:
        return QCoreApplication::translate("Alerts", "Показания снова поступают");
    }
    // Reached only by a value outside the four kinds above; the summary is then a null string.
    return {};
}

// Only a Silent alert uses the minutes: 45 of them give "Сервер молчит уже 45 мин.". The other
// kinds share the one-line reading text.
QString alertBody(const history::Alert& a) {
    if (a.kind == history::AlertKind::Silent) {
        QString body = QCoreApplication::translate("Alerts", "Сервер молчит уже %1 мин.").arg(a.minutes);
        // A temperature that is not finite leaves no last reading to quote, so the body stays a
        // single line. Otherwise the part of the tooltip text before its first CR LF is added,
        // which drops the lines after it.
        if (std::isfinite(a.temperature))
            body += QLatin1Char('\n') + QCoreApplication::translate("Alerts", "Последнее показание: %1")
                                            .arg(QString::fromStdString(reading::TooltipText(a.temperature, a.time))
                                                     .section(QStringLiteral("\r\n"), 0, 0));
        return body;
    }
    return readingText(a.temperature, a.time);
}

DesktopNotifier::DesktopNotifier() = default;

void DesktopNotifier::notify(const history::Alert& a) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // The installed desktop entry and icon share the application's id.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.calorvane.Calorvane"));
    // The argument types and their order must match the Notify signature, hence the explicit uint
    // and int. The 0 replaces no earlier notification, the empty list offers no actions, and -1
    // leaves the display time to the service.
    call << QStringLiteral("Calorvane") << uint(0) << QStringLiteral("org.calorvane.Calorvane") << alertSummary(a) << alertBody(a)
         << QStringList() << hints << int(-1);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // This failure is counted at once, while one from the service is counted when its reply
    // arrives. Both paths share told_, so whichever fails first prints the only line.
    if (!bus.isConnected()) {
        if (!told_)
            std::fprintf(stderr, "calorvane: no session bus; the alerts are not shown\n");
        told_ = true;
        ++failed_;
        return;
    }
    // The call fails if no reply comes within 5000 ms. The watcher is a child of this object, so
    // destroying the notifier also drops the pending handler, which uses its members.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // The typed reply also turns into an error when the service answers with something other
        // than one uint.
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            if (!told_)
                std::fprintf(stderr, "calorvane: no desktop notification service (%s); the alerts are not shown\n",
                             qPrintable(reply.error().name()));
            told_ = true;
            ++failed_;
        } else {
            ++sent_;
        }
        // The watcher is still emitting its signal here, so it is deleted later from the event
        // loop. Without this, one watcher for each alert would stay until the notifier goes.
        w->deleteLater();
    });
}

} // namespace cv::app
