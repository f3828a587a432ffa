// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

namespace cv::app {

// The stamp on the desktop: a frameless window with per-pixel alpha, no taskbar
// entry, kept above other windows on request. Its whole face is the image the
// renderer produced, shown with a constant alpha on top of the per-pixel one.
// Input is handed to the owner through the callbacks below.
class StampWindow : public QWidget {
public:
    StampWindow();

    // Shows a premultiplied ARGB image with the constant alpha (255 opaque). The
    // window takes the image's size in logical pixels (its pixel size over its
    // device pixel ratio) and keeps its left and top. An image equal to the one
    // shown (pixels, ratio and constant alpha) is not painted again.
    void setImage(const QImage& image, int constantAlpha);
    const QImage& image() const { return image_; }
    int constantAlpha() const { return alpha_; }

    // Topmost band on or off, without moving or resizing; the window is activated.
    void setOnTop(bool onTop);
    bool isOnTop() const { return onTop_; }

    std::function<void(Qt::MouseButton)> onMousePress;
    std::function<void(Qt::MouseButton)> onMouseRelease;
    std::function<void()> onDoubleClick;
    std::function<void(int key)> onKeyPress;
    std::function<void()> onCloseRequest; // the window system asks the window to close

    // Starts the window system's interactive move, as if the caption were pressed;
    // where the window system cannot move a window for us, the stamp follows the
    // mouse itself until the button is released.
    void beginDrag(const QPoint& globalPress);
    // A press that starts the move once the mouse has travelled the platform's
    // drag distance with the button held; a plain click or double click never
    // hands the pointer to the window system.
    void armDrag(const QPoint& globalPress);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void applyFlags();

    QImage image_;
    int alpha_ = 255;
    bool onTop_ = false;
    bool manualDrag_ = false;
    bool armed_ = false;
    QPoint armedAt_;
    QPoint dragOffset_;
};

} // namespace cv::app
