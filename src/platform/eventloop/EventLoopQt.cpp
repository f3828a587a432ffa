#include "platform/eventloop/QtEventLoop.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace cv::platform {

struct QtEventLoop::Impl {
    struct TimerRec {
        QTimer* timer = nullptr;      // an interval timer, or
        QSocketNotifier* wall = nullptr; // a wall-clock timer's timerfd
        int wallFd = -1;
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

QtEventLoop::~QtEventLoop() {
    // Wall-clock timers still waiting own a descriptor besides their notifier.
    for (auto& [id, rec] : d->timers) {
        if (!rec.wall) continue;
        delete rec.wall;
#ifdef __linux__
        ::close(rec.wallFd);
#endif
    }
}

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
    Impl::TimerRec rec;
    rec.timer = timer;
    rec.cb = std::move(cb);
    d->timers.emplace(id, std::move(rec));
    timer->start();
    return id;
}

EventLoop::TimerId QtEventLoop::startWallTimer(DateTime due, Callback cb) {
#ifdef __linux__
    // The local time `due` as a moment of the system clock: mktime applies
    // the zone's offset (summer time included) of that date.
    std::tm tm{};
    tm.tm_year = due.year() - 1900;
    tm.tm_mon = due.month() - 1;
    tm.tm_mday = due.day();
    tm.tm_hour = due.hour();
    tm.tm_min = due.minute();
    tm.tm_sec = due.second();
    tm.tm_isdst = -1;
    const std::time_t at = std::mktime(&tm);
    const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd >= 0) {
        itimerspec deadline{};
        deadline.it_value.tv_sec = at > 0 ? at : 1; // 0 would disarm it
        if (::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &deadline, nullptr) == 0) {
            TimerId id = d->nextTimer++;
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &d->context);
            QObject::connect(notifier, &QSocketNotifier::activated, &d->context, [this, id] {
                auto it = d->timers.find(id);
                if (it == d->timers.end()) return;
                // Expired, or ended by a setting of the clock (ECANCELED):
                // either way the callback looks at the time again.
                uint64_t expirations = 0;
                ssize_t ignored = ::read(it->second.wallFd, &expirations, sizeof expirations);
                (void)ignored;
                Callback cb = std::move(it->second.cb);
                stopTimer(id);
                if (cb) cb();
            });
            Impl::TimerRec rec;
            rec.wall = notifier;
            rec.wallFd = fd;
            rec.cb = std::move(cb);
            d->timers.emplace(id, std::move(rec));
            return id;
        }
        ::close(fd);
    }
#endif
    return EventLoop::startWallTimer(due, std::move(cb));
}

void QtEventLoop::stopTimer(TimerId id) {
    auto it = d->timers.find(id);
    if (it == d->timers.end()) return;
    Impl::retire(it->second.timer);
    if (it->second.wall) {
        Impl::retire(it->second.wall);
#ifdef __linux__
        // The notifier goes later; the descriptor is closed when it has gone.
        const int fd = it->second.wallFd;
        QObject::connect(it->second.wall, &QObject::destroyed, [fd] { ::close(fd); });
#endif
    }
    d->timers.erase(it);
}

bool QtEventLoop::isTimerRunning(TimerId id) const {
    return d->timers.count(id) != 0;
}

int QtEventLoop::timerInterval(TimerId id) const {
    auto it = d->timers.find(id);
    return it == d->timers.end() || !it->second.timer ? 0 : it->second.timer->interval();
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
