// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/DragWindow.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace cv::platform {

namespace {

// Lets the user drag a top-level window by pressing inside it. DragWindow hands the call to the
// hook while one is set, otherwise to realDrag, which asks the window system first and falls back
// to a FollowMouse object. That object is a child of the window, filters its events and deletes
// itself when the button comes up or the window is hidden.
DragWindowHook& hookSlot() {
    static DragWindowHook hook;
    return hook;
}

// Moves the window by the mouse's travel until the button comes up. It grabs
// the mouse so that a fast move that leaves the window is still followed.
class FollowMouse : public QObject {
public:
    FollowMouse(QWidget* window)
        : QObject(window), window_(window), start_(QCursor::pos()), origin_(window->pos()) {
        window->installEventFilter(this);
        window->grabMouse();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (!window_) return false;
        if (e->type() == QEvent::MouseMove) {
            // Computed from the starting point each time, so rounding or skipped events do not add
            // up: origin (40,40), start (100,100) and cursor (130,90) give (70,30).
            window_->move(origin_ + (QCursor::pos() - start_));
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::Hide) {
            window_->releaseMouse();
            window_->removeEventFilter(this);
            // Deletion is deferred because the object is still running its own filter.
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QPoint start_;
    QPoint origin_;
};

bool realDrag(QWidget* widget) {
    if (!widget) return false;
    QWidget* top = widget->window();
    if (QWindow* handle = top->windowHandle(); handle && handle->startSystemMove()) return true;
    // Without a held button no release would come to end the mouse grab.
    if (QGuiApplication::mouseButtons() == Qt::NoButton) return false;
    new FollowMouse(top);
    return true;
}

} // namespace

bool DragWindow(QWidget* window) {
    if (hookSlot()) return hookSlot()(window);
    return realDrag(window);
}

DragWindowHook setDragWindowHook(DragWindowHook hook) {
    DragWindowHook previous = std::move(hookSlot());
    hookSlot() = std::move(hook);
    return previous;
}

} // namespace cv::platform
