// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <memory>
#include <vector>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace cv::platform {

struct QtEventLoop::Impl {
    // Timers are made once and kept: a stopped one waits, idle, for the next
    // start, so that a program that arms a few timers for every reading makes
    // and destroys no Qt object and no descriptor for it. Each keeps one
    // connection for its life, which finds the timer's current id.
    struct Interval {
        QTimer* timer = nullptr;
        TimerId id = 0; // 0 while it waits
    };
    struct Wall {
        QSocketNotifier* notifier = nullptr; // on the timerfd
        int fd = -1;
        TimerId id = 0;
    };
    struct TimerRec {
        Interval* interval = nullptr; // an interval timer, or
        Wall* wall = nullptr;         // a wall-clock timer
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
    std::vector<std::unique_ptr<Interval>> intervals;
    std::vector<std::unique_ptr<Wall>> walls;
    TimerId nextTimer = 1;
    WatchId nextWatch = 1;

    template <class T>
    static T* waiting(std::vector<std::unique_ptr<T>>& all) {
        for (auto& t : all)
            if (t->id == 0) return t.get();
        return nullptr;
    }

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
    // Wall-clock timers own a descriptor besides their notifier.
    for (auto& w : d->walls) {
        delete w->notifier;
#ifdef __linux__
        ::close(w->fd);
#endif
    }
}

EventLoop::TimerId QtEventLoop::startTimer(int intervalMs, Callback cb) {
    TimerId id = d->nextTimer++;
    Impl::Interval* t = Impl::waiting(d->intervals);
    if (!t) {
        d->intervals.push_back(std::make_unique<Impl::Interval>());
        t = d->intervals.back().get();
        t->timer = new QTimer(&d->context);
        t->timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(t->timer, &QTimer::timeout, &d->context, [this, t] {
            auto it = d->timers.find(t->id);
            if (t->id == 0 || it == d->timers.end()) return;
            Callback cb = it->second.cb; // the callback may stop its own timer
            if (cb) cb();
        });
    }
    t->id = id;
    t->timer->setInterval(std::max(1, intervalMs));
    Impl::TimerRec rec;
    rec.interval = t;
    rec.cb = std::move(cb);
    d->timers.emplace(id, std::move(rec));
    t->timer->start();
    return id;
}

EventLoop::TimerId QtEventLoop::startClockTimer(int64_t dueMs, Callback cb) {
#ifdef __linux__
    // The moment itself is handed to the kernel: no conversion of a local
    // time (which has two moments in the hour that repeats in autumn) is
    // involved.
    Impl::Wall* w = Impl::waiting(d->walls);
    if (!w) {
        const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd >= 0) {
            d->walls.push_back(std::make_unique<Impl::Wall>());
            w = d->walls.back().get();
            w->fd = fd;
            w->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &d->context);
            QObject::connect(w->notifier, &QSocketNotifier::activated, &d->context, [this, w] {
                // Expired, or ended by a setting of the clock (ECANCELED):
                // either way the callback looks at the time again. Nothing to
                // read means the timer was stopped (or set again) after the
                // descriptor became readable.
                uint64_t expirations = 0;
                const ssize_t n = ::read(w->fd, &expirations, sizeof expirations);
                if (n != static_cast<ssize_t>(sizeof expirations) && !(n < 0 && errno == ECANCELED)) return;
                auto it = d->timers.find(w->id);
                if (w->id == 0 || it == d->timers.end()) return;
                const TimerId id = w->id;
                Callback cb = std::move(it->second.cb);
                stopTimer(id);
                if (cb) cb();
            });
        }
    }
    if (w) {
        itimerspec deadline{};
        const int64_t at = std::max<int64_t>(dueMs, 1); // 0 would disarm it
        deadline.it_value.tv_sec = static_cast<std::time_t>(at / 1000);
        deadline.it_value.tv_nsec = static_cast<long>(at % 1000) * 1000000L;
        if (::timerfd_settime(w->fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &deadline, nullptr) == 0) {
            TimerId id = d->nextTimer++;
            w->id = id;
            Impl::TimerRec rec;
            rec.wall = w;
            rec.cb = std::move(cb);
            d->timers.emplace(id, std::move(rec));
            return id;
        }
    }
#endif
    return EventLoop::startClockTimer(dueMs, std::move(cb));
}

void QtEventLoop::stopTimer(TimerId id) {
    auto it = d->timers.find(id);
    if (it == d->timers.end()) return;
    if (Impl::Interval* t = it->second.interval) {
        t->timer->stop();
        t->id = 0;
    }
    if (Impl::Wall* w = it->second.wall) {
#ifdef __linux__
        // Disarmed, which also forgets an expiry not read yet.
        const itimerspec off{};
        ::timerfd_settime(w->fd, 0, &off, nullptr);
#endif
        w->id = 0;
    }
    d->timers.erase(it);
}

bool QtEventLoop::isTimerRunning(TimerId id) const {
    return d->timers.count(id) != 0;
}

int QtEventLoop::timerInterval(TimerId id) const {
    auto it = d->timers.find(id);
    return it == d->timers.end() || !it->second.interval ? 0 : it->second.interval->timer->interval();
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

int64_t QtEventLoop::clockMs() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace cv::platform
