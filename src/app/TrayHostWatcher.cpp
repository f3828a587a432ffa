// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayHostWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace cv::app {

namespace {

// This string serves both as the bus name and as the interface name, in the signal subscription
// and in the property request below.
const char* const kWatcherService = "org.kde.StatusNotifierWatcher";
const char* const kWatcherPath = "/StatusNotifierWatcher";
// A watcher that does not answer within this is taken to have no host; the
// next host registration asks again.
constexpr int kAskMs = 1000;

} // namespace

// The bus is tried once, here; without it watcher_ stays null and neither event is ever reported
// by this object.
TrayHostWatcher::TrayHostWatcher(std::function<void(Event)> onHostCame) : onHostCame_(std::move(onHostCame)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Only the name's arrival is watched, so a watcher that leaves gives no event. The host signal
    // below is subscribed with an empty service name, which accepts any sender and so outlives a
    // change of watcher.
    watcher_ = new QDBusServiceWatcher(QLatin1String(kWatcherService), bus,
                                       QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (onHostCame_)
            onHostCame_(Event::WatcherCame);
    });
    // From whichever watcher holds the name now.
    bus.connect(QString(), QLatin1String(kWatcherPath), QLatin1String(kWatcherService),
                QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegisteredSignal()));
}

// The bus connects this slot by its name as text, so renaming it without the SLOT string still
// compiles but loses the signal.
void TrayHostWatcher::hostRegisteredSignal() {
    if (onHostCame_)
        onHostCame_(Event::HostRegistered);
}

// Asks the bus daemon whether the name has an owner, not the watcher itself; a failed query counts
// as no watcher.
bool TrayHostWatcher::menuReaderPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(QLatin1String(kWatcherService));
    return registered.isValid() && registered.value();
}

// The presence check comes first so that no call is sent to a name without an owner. The call then
// blocks the calling thread for up to kAskMs.
bool TrayHostWatcher::hostRegistered() {
    if (!menuReaderPresent())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(QLatin1String(kWatcherService), QLatin1String(kWatcherPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << QLatin1String(kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    // Properties.Get wraps its value in a D-Bus variant, hence the two steps to reach the bool. An
    // error or a timeout gives false.
    const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, kAskMs);
    return reply.isValid() && reply.value().variant().toBool();
}

} // namespace cv::app
