#include "platform/eventloop/QtEventLoop.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <map>

namespace cv::platform {

struct QtEventLoop::Impl {
    struct TimerRec {
        QTimer* timer = nullptr;
        Callback cb;
    };
    struct WatchRec {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        ReadyCallback cb;
    };

    QObject context; // parent of every timer and notifier; posted calls die with it
    QElapsedTimer clock;
    std::map<TimerId, TimerRec> timers;
    std::map<WatchId, WatchRec> watches;
    TimerId nextTimer = 1;
    WatchId nextWatch = 1;

    // Qt objects are released later, never from inside their own signal.
    static void retire(QObject* o) {
        if (!o) return;
        o->disconnect();
        if (auto* n = qobject_cast<QSocketNotifier*>(o)) n->setEnabled(false);
        if (auto* t = qobject_cast<QTimer*>(o)) t->stop();
        o->deleteLater();
    }
};

QtEventLoop::QtEventLoop() : d(std::make_unique<Impl>()) {
    d->clock.start();
}

QtEventLoop::~QtEventLoop() = default;

EventLoop::TimerId QtEventLoop::startTimer(int intervalMs, Callback cb) {
    TimerId id = d->nextTimer++;
    auto* timer = new QTimer(&d->context);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(1, intervalMs));
    QObject::connect(timer, &QTimer::timeout, &d->context, [this, id] {
        auto it = d->timers.find(id);
        if (it == d->timers.end()) return;
        Callback cb = it->second.cb; // the callback may stop its own timer
        if (cb) cb();
    });
    d->timers.emplace(id, Impl::TimerRec{timer, std::move(cb)});
    timer->start();
    return id;
}

void QtEventLoop::stopTimer(TimerId id) {
    auto it = d->timers.find(id);
    if (it == d->timers.end()) return;
    Impl::retire(it->second.timer);
    d->timers.erase(it);
}

bool QtEventLoop::isTimerRunning(TimerId id) const {
    return d->timers.count(id) != 0;
}

int QtEventLoop::timerInterval(TimerId id) const {
    auto it = d->timers.find(id);
    return it == d->timers.end() ? 0 : it->second.timer->interval();
}

EventLoop::WatchId QtEventLoop::watchSocket(int fd, ReadyCallback cb) {
    WatchId id = d->nextWatch++;
    Impl::WatchRec rec;
    rec.cb = std::move(cb);
    rec.read = new QSocketNotifier(fd, QSocketNotifier::Read, &d->context);
    rec.write = new QSocketNotifier(fd, QSocketNotifier::Write, &d->context);
    rec.write->setEnabled(false);
    auto fire = [this, id](bool readable, bool writable) {
        auto it = d->watches.find(id);
        if (it == d->watches.end()) return;
        ReadyCallback cb = it->second.cb; // the callback may remove its own watch
        if (cb) cb(readable, writable);
    };
    QObject::connect(rec.read, &QSocketNotifier::activated, &d->context, [fire] { fire(true, false); });
    QObject::connect(rec.write, &QSocketNotifier::activated, &d->context, [fire] { fire(false, true); });
    d->watches.emplace(id, std::move(rec));
    return id;
}

void QtEventLoop::setReadInterest(WatchId id, bool on) {
    auto it = d->watches.find(id);
    if (it != d->watches.end()) it->second.read->setEnabled(on);
}

void QtEventLoop::setWriteInterest(WatchId id, bool on) {
    auto it = d->watches.find(id);
    if (it != d->watches.end()) it->second.write->setEnabled(on);
}

void QtEventLoop::unwatchSocket(WatchId id) {
    auto it = d->watches.find(id);
    if (it == d->watches.end()) return;
    Impl::retire(it->second.read);
    Impl::retire(it->second.write);
    d->watches.erase(it);
}

void QtEventLoop::post(Callback cb) {
    QMetaObject::invokeMethod(
        &d->context,
        [cb = std::move(cb)] {
            if (cb) cb();
        },
        Qt::QueuedConnection);
}

int64_t QtEventLoop::nowMs() const {
    return d->clock.elapsed();
}

DateTime QtEventLoop::localNow() const {
    return DateTime::systemNow();
}

} // namespace cv::platform
