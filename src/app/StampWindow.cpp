// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StampWindow.h"

#include "platform/desktop/WindowState.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

namespace cv::app {

StampWindow::StampWindow() {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Calorvane"));
    applyFlags();
    // The stamp is always exactly its face: a fixed size (least and greatest
    // alike), which is also what tiling compositors float rather than tile.
    setFixedSize(1, 1);
}

void StampWindow::applyFlags() {
    // A tool window keeps the stamp out of most window switchers; the taskbars
    // and pagers are told apart (showEvent).
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::Tool | Qt::NoDropShadowWindowHint;
    if (onTop_)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
}

void StampWindow::setImage(const QImage& image, int constantAlpha) {
    // A face like the one shown, pixel for pixel and with the same ratio and
    // transparency, changes nothing on the screen (a reading that did not
    // move): it is not painted again, which spares the window system a round
    // trip.
    const bool unchanged = !image_.isNull() && constantAlpha == alpha_ &&
                           image.devicePixelRatio() == image_.devicePixelRatio() && image == image_;
    image_ = image;
    alpha_ = constantAlpha;
    // The image may be drawn at the screen's device pixel ratio; the window
    // takes its size in logical pixels.
    const QSize logical = image_.deviceIndependentSize().toSize();
    if (!image_.isNull() && size() != logical) {
        const QPoint topLeft = pos();
        setFixedSize(logical);
        move(topLeft);
    }
    if (!unchanged) update();
}

void StampWindow::setOnTop(bool onTop) {
    const bool visible = isVisible();
    const QPoint topLeft = pos();
    onTop_ = onTop;
    applyFlags(); // changing the flags hides the window; put it back where it was
    move(topLeft);
    if (visible) {
        show();
        raise();
        activateWindow();
    }
}

void StampWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    if (image_.isNull())
        return;
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(alpha_ / 255.0);
    p.drawImage(0, 0, image_);
}

void StampWindow::beginDrag(const QPoint& globalPress) {
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    manualDrag_ = true;
    dragOffset_ = globalPress - pos();
}

void StampWindow::armDrag(const QPoint& globalPress) {
    armed_ = true;
    armedAt_ = globalPress;
}

void StampWindow::mousePressEvent(QMouseEvent* e) {
    if (onMousePress)
        onMousePress(e->button());
}

void StampWindow::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->globalPosition().toPoint();
    if (armed_ && (e->buttons() & Qt::LeftButton) &&
        (at - armedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        armed_ = false;
        beginDrag(armedAt_);
    }
    if (manualDrag_ && (e->buttons() & Qt::LeftButton))
        move(at - dragOffset_);
}

void StampWindow::mouseReleaseEvent(QMouseEvent* e) {
    manualDrag_ = false;
    armed_ = false;
    if (onMouseRelease)
        onMouseRelease(e->button());
}

void StampWindow::mouseDoubleClickEvent(QMouseEvent*) {
    if (onDoubleClick)
        onDoubleClick();
}

void StampWindow::keyPressEvent(QKeyEvent* e) {
    if (onKeyPress)
        onKeyPress(e->key() == Qt::Key_Escape ? 27 : e->key());
}

void StampWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Every show maps the window afresh, and a window manager forgets the
    // states of a window it saw withdrawn. Qt writes the window's states as it
    // maps it, after this event; ours are added once that is done.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && windowHandle())
            platform::keepOutOfTaskbar(*windowHandle());
    });
}

void StampWindow::closeEvent(QCloseEvent* e) {
    // The program ends through the owner's unload; the owner decides.
    e->ignore();
    if (onCloseRequest)
        onCloseRequest();
}

} // namespace cv::app
