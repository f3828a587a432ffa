// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/Widgets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace cv::dialogs {

// Turns mouse presses and keys into callbacks and slider steps for the dialogs. The label and the
// colour box answer a left press with their onClick callback and pass other presses, or a press
// without a callback, to their base class. installKeyPreview() makes an event filter and attaches
// it to the form and the widgets inside it, where a handler returning true keeps the key from the
// control.
void ClickLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onClick) {
        onClick();
        e->accept();
        return;
    }
    QLabel::mousePressEvent(e);
}

ColorBox::ColorBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFixedSize(28, 18);
    setCursor(Qt::PointingHandCursor);
}

void ColorBox::setColor(int32_t bgr) {
    color_ = bgr;
    update();
}

void ColorBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onClick) {
        onClick();
        e->accept();
        return;
    }
    QFrame::mousePressEvent(e);
}

void ColorBox::paintEvent(QPaintEvent* e) {
    {
        // The block ends this painter before QFrame opens its own, since a widget takes one active
        // painter at a time.
        QPainter p(this);
        // Red is the low byte: 0x0080FF gives red 255, green 128, blue 0.
        p.fillRect(contentsRect(), QColor(color_ & 0xFF, (color_ >> 8) & 0xFF, (color_ >> 16) & 0xFF));
    }
    QFrame::paintEvent(e);
}

void HScrollBar::keyPressEvent(QKeyEvent* e) {
    SliderAction action = SliderNoAction;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        QScrollBar::keyPressEvent(e);
        return;
    }
    // triggerAction() keeps the value within the range and raises valueChanged only when the value
    // really changes.
    triggerAction(action);
    e->accept();
}

namespace {

class KeyPreview : public QObject {
public:
    KeyPreview(QWidget* form, std::function<bool(int)> handler)
        : QObject(form), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ChildAdded) {
            // Controls made later are watched as well.
            if (auto* child = static_cast<QChildEvent*>(e)->child(); child && child->isWidgetType())
                watch(child);
        }
        // A key that the handler does not take goes on to the control; if the
        // control leaves it, Qt hands it to the parent, whose filter asks the
        // handler again, so the handler must act only on keys it takes.
        if (e->type() == QEvent::KeyPress && handler_(static_cast<QKeyEvent*>(e)->key())) return true;
        return false;
    }

public:
    void watch(QObject* o) {
        // Qt keeps one entry for a filter installed twice, so a control met again through
        // ChildAdded does not ask the handler twice.
        o->installEventFilter(this);
        for (QObject* c : o->children())
            if (c->isWidgetType()) watch(c);
    }

private:
    std::function<bool(int)> handler_;
};

} // namespace

void installKeyPreview(QWidget* form, std::function<bool(int key)> handler) {
    // The form owns the preview as its child and deletes it.
    auto* preview = new KeyPreview(form, std::move(handler));
    preview->watch(form);
}

} // namespace cv::dialogs
