// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/mOpt.h"

#include "base/AppError.h"
#include "base/NumberText.h"
#include "platform/desktop/WindowState.h"
#include "settings/AppSettings.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace cv::dialogs {

namespace {

// Far beyond any desktop, yet safely inside int when turned into pixels.
constexpr double kMaxCoordinate = 1.0e6;

std::optional<double> coordinate(const std::string& text) {
    try {
        const double v = parseLocaleDouble(text);
        if (std::isfinite(v) && std::fabs(v) <= kMaxCoordinate) return v;
    } catch (const AppError&) {
    }
    return std::nullopt;
}

// Holds a window to its place through the window manager's handling of each
// of its mappings (the first, and every show after a hide). A window manager
// that shifts a window as it maps it (i3 moves an undecorated floating window
// by the frame it would have had: a border's width across, a title bar's
// height down) is asked for the place once more when it reports the shifted
// one. Only such a shift is undone: a report in the first seconds after the
// mapping that lies right of or below the place by no more than a frame's
// size, while the window has not been pressed on since (a drag starts with a
// press on it; a click elsewhere, on the tray icon that showed it, says
// nothing). Any other report is a move, the user's
// or the window manager's, and the place follows it; so do the program's own
// moves. On XWayland the first other report after a mapping is the
// compositor's own placement (sway centres every floating window): the window
// stays there, but that place is not the user's and is not stored (SavePos)
// until the window is moved again.
class PlaceKeeper : public QObject {
public:
    static constexpr const char* kName = "cvPlaceKeeper";
    // A window property: its place is one the compositor chose.
    static constexpr const char* kCompositorsPlace = "cvCompositorsPlace";

    PlaceKeeper(QWidget& window, QPoint wanted) : QObject(&window), wanted_(wanted) {
        // Found again by its name: without a meta-object of its own, a typed
        // look-up would take any child for it.
        setObjectName(QLatin1String(kName));
        window.installEventFilter(this);
    }
    void rearm(QPoint wanted) { wanted_ = wanted; }

    // Whether a report `offset` away from the place, `sinceMapping` ms after
    // the mapping, is the window manager's own shift.
    static bool isMappingShift(QPoint offset, qint64 sinceMapping) {
        return sinceMapping >= 0 && sinceMapping <= kMappingMs && !offset.isNull() && offset.x() >= 0 &&
               offset.y() >= 0 && offset.x() <= kFrameAcross && offset.y() <= kFrameDown;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = static_cast<QWidget*>(watched);
        if (e->type() == QEvent::Show) {
            // The place it is mapped at is where it stood (or was put) while hidden.
            wanted_ = w->geometry().topLeft();
            mapped_.start();
            corrections_ = 0;
            reports_ = 0;
            pressed_ = false;
            return false;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            pressed_ = true;
            return false;
        }
        if (e->type() != QEvent::Move) return false;
        const QPoint actual = w->geometry().topLeft();
        if (!e->spontaneous() || actual == wanted_) {
            wanted_ = actual; // the program's own move
            return false;
        }
        const qint64 since = mapped_.isValid() ? mapped_.elapsed() : -1;
        const bool firstReport = ++reports_ == 1;
        // Only the first report since the mapping (or since the place was
        // asked for again) is the window manager's handling of it.
        if (w->isVisible() && firstReport && corrections_ < 2 && !pressed_ &&
            isMappingShift(actual - wanted_, since)) {
            ++corrections_;
            reports_ = 0;
            w->setGeometry(QRect(wanted_, w->size()));
            return false;
        }
        // A move that stands.
        const bool compositors = firstReport && since >= 0 && since <= kMappingMs && platform::displayIsXWayland();
        w->setProperty(kCompositorsPlace, compositors);
        wanted_ = actual;
        return false;
    }

private:
    // Long enough for a window manager on a busy machine; a move in that
    // time is told apart by its shape, not its time.
    static constexpr qint64 kMappingMs = 3000;
    // The largest frame a window manager draws: border and title bar.
    static constexpr int kFrameAcross = 32;
    static constexpr int kFrameDown = 64;
    QPoint wanted_;
    int corrections_ = 0;
    int reports_ = 0; // the window system's reports of another place since the mapping
    bool pressed_ = false; // a mouse button was pressed on the window since the mapping
    QElapsedTimer mapped_;
};

// The least move along one axis that puts [pos, pos + size) inside
// [lo, lo + span); a size larger than the span keeps the start at lo.
int fitAxis(int pos, int size, int lo, int span) {
    if (size >= span) return lo;
    return std::clamp(pos, lo, lo + span - size);
}

} // namespace

QRect fitRect(const QRect& frame, const QList<QRect>& areas) {
    QRect best = frame;
    long long bestDistance = LLONG_MAX;
    for (const QRect& area : areas) {
        if (area.isEmpty()) continue;
        const QPoint at(fitAxis(frame.x(), frame.width(), area.x(), area.width()),
                        fitAxis(frame.y(), frame.height(), area.y(), area.height()));
        const long long dx = at.x() - frame.x(), dy = at.y() - frame.y();
        const long long distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = QRect(at, frame.size());
        }
    }
    return best;
}

QPoint placeBeside(const QSize& size, const QRect& avoid, const QRect& area) {
    const QRect centred(
        QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2), size);
    if (!centred.intersects(avoid)) return fitRect(centred, {area}).topLeft();
    constexpr int kGap = 8;
    const QPoint candidates[] = {
        {centred.x(), avoid.bottom() + 1 + kGap},
        {centred.x(), avoid.top() - kGap - size.height()},
        {avoid.right() + 1 + kGap, centred.y()},
        {avoid.left() - kGap - size.width(), centred.y()},
    };
    // The nearest place fully on the area and clear of `avoid`; on an area
    // too small for that, the place that `avoid` covers least, with the
    // window's top-left corner still on the area (its far edges may run off).
    QPoint best = fitRect(centred, {area}).topLeft();
    long long bestCover = LLONG_MAX, bestDistance = LLONG_MAX;
    for (const QPoint& c : candidates) {
        QRect r = fitRect(QRect(c, size), {area});
        if (r.intersects(avoid)) {
            r.moveTopLeft(QPoint(std::clamp(c.x(), area.left(), area.right()),
                                 std::clamp(c.y(), area.top(), area.bottom())));
        }
        const QRect covered = r.intersected(avoid);
        const long long cover = covered.isEmpty() ? 0 : 1LL * covered.width() * covered.height();
        const long long dx = r.x() - centred.x(), dy = r.y() - centred.y();
        const long long distance = dx * dx + dy * dy;
        if (cover < bestCover || (cover == bestCover && distance < bestDistance)) {
            bestCover = cover;
            bestDistance = distance;
            best = r.topLeft();
        }
    }
    return best;
}

QPoint keepWithinDevicePixels(QPoint topLeft, QSize size, QPoint origin, qreal ratio, QPoint deviceEnd) {
    const auto end = [&](int pos, int from, int extent) {
        return static_cast<int>(std::lround((pos - from) * ratio)) + from + static_cast<int>(std::lround(extent * ratio));
    };
    // A pixel or two at most; the bound only guards against a window larger
    // than the screen, which keeps its corner.
    for (int i = 0; i < 4 && topLeft.x() > origin.x() && end(topLeft.x(), origin.x(), size.width()) > deviceEnd.x(); ++i)
        topLeft.rx() -= 1;
    for (int i = 0; i < 4 && topLeft.y() > origin.y() && end(topLeft.y(), origin.y(), size.height()) > deviceEnd.y();
         ++i)
        topLeft.ry() -= 1;
    return topLeft;
}

namespace {

// Where the screen holding `area` ends in device pixels: at the next screen's
// origin to its right (or below), else at the desktop's edge; on a platform
// that does not tell, at the logical end scaled.
QPoint deviceEndOf(const QScreen& screen, const QRect& area) {
    const QRect g = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    QPoint end(static_cast<int>(std::lround((area.right() + 1 - g.x()) * ratio)) + g.x(),
               static_cast<int>(std::lround((area.bottom() + 1 - g.y()) * ratio)) + g.y());
    int width = 0, height = 0;
    if (!platform::desktopDevicePixels(width, height)) return end;
    // Only an area that reaches its screen's edge ends where the screen does.
    if (area.right() == g.right()) {
        int x = width;
        for (const QScreen* other : QGuiApplication::screens()) {
            const QRect o = other->geometry();
            if (other != &screen && o.x() > g.x() && o.top() <= g.bottom() && o.bottom() >= g.top())
                x = std::min(x, o.x());
        }
        end.setX(x);
    }
    if (area.bottom() == g.bottom()) {
        int y = height;
        for (const QScreen* other : QGuiApplication::screens()) {
            const QRect o = other->geometry();
            if (other != &screen && o.y() > g.y() && o.left() <= g.right() && o.right() >= g.left())
                y = std::min(y, o.y());
        }
        end.setY(y);
    }
    return end;
}

} // namespace

void fitOnScreen(QWidget& window) {
    QList<QRect> areas;
    for (QScreen* s : QGuiApplication::screens())
        areas.push_back(s->availableGeometry());
    // Before the window manager has framed the window its frame is not known;
    // the window's own area stands for it.
    const QRect frame = window.frameGeometry();
    QRect fitted = fitRect(frame, areas);
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect area = s->availableGeometry();
        if (s->devicePixelRatio() == std::floor(s->devicePixelRatio()) || !area.contains(fitted)) continue;
        fitted.moveTopLeft(keepWithinDevicePixels(fitted.topLeft(), fitted.size(), s->geometry().topLeft(),
                                                  s->devicePixelRatio(), deviceEndOf(*s, area)));
        break;
    }
    if (fitted.topLeft() != frame.topLeft()) {
        const QPoint client = window.geometry().topLeft() + (fitted.topLeft() - frame.topLeft());
        MoveClientTo(window, client.x(), client.y());
    }
}

void MoveClientTo(QWidget& window, int left, int top) {
    // setGeometry places the window's own area; move() would place the frame
    // where one is known and the area where none is yet, which makes a
    // framed window creep at every restart.
    const QPoint wanted(left, top);
    window.setProperty(PlaceKeeper::kCompositorsPlace, false);
    window.setGeometry(QRect(wanted, window.size()));
    if (auto* keeper = window.findChild<QObject*>(QLatin1String(PlaceKeeper::kName), Qt::FindDirectChildrenOnly))
        static_cast<PlaceKeeper*>(keeper)->rearm(wanted);
    else
        new PlaceKeeper(window, wanted);
}

std::string PosString(const QWidget& window) {
    const QPoint p = window.geometry().topLeft();
    const float left = static_cast<float>(p.x() * kTwipsPerPixelX) / kTwipsPerPixelX;
    const float top = static_cast<float>(p.y() * kTwipsPerPixelY) / kTwipsPerPixelY;
    return formatGeneral(left) + "|" + formatGeneral(top);
}

void SavePos(const std::string& key, const QWidget& window) {
    if (!platform::windowPositionsReliable()) return;
    // A place the compositor chose is not stored over the one asked for.
    if (window.property(PlaceKeeper::kCompositorsPlace).toBool()) return;
    SaveOpt(key, PosString(window));
}

void LoadPos(const std::string& key, QWidget& window) {
    const std::string s = GetOpt(key, PosString(window));
    const size_t bar = s.find('|');
    if (bar == std::string::npos) return;
    const size_t end = s.find('|', bar + 1);
    const auto left = coordinate(s.substr(0, bar));
    const auto top =
        coordinate(s.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1));
    if (!left || !top) return;
    // Through twips and back, as the stored form is defined; whole pixels result.
    const double x = *left * kTwipsPerPixelX / kTwipsPerPixelX;
    const double y = *top * kTwipsPerPixelY / kTwipsPerPixelY;
    MoveClientTo(window, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    fitOnScreen(window);
}

std::string CommaToPoint(std::string text) {
    if (const size_t p = text.find(','); p != std::string::npos) text[p] = '.';
    return text;
}

} // namespace cv::dialogs
