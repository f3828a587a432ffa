// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <cstdint>
#include <functional>

namespace cv::dialogs {

// A label that reports a left-button click.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// A sunken box filled with one colour (0xBBGGRR) that reports a left-button
// click: the colour boxes of the tray settings.
class ColorBox : public QFrame {
public:
    explicit ColorBox(QWidget* parent = nullptr);
    void setColor(int32_t bgr);
    int32_t color() const { return color_; }
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int32_t color_ = 0;
};

// A horizontal scroll bar whose keys move it the way the arrows point: Left
// and Up one step down, Right and Down one step up, PgUp and PgDn a page down
// and up, Home and End to the ends. (Qt's own horizontal scroll bar turns the
// arrow keys round.)
class HScrollBar : public QScrollBar {
public:
    explicit HScrollBar(QWidget* parent = nullptr) : QScrollBar(Qt::Horizontal, parent) {}

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// Lets a form see key presses before its controls do: `handler` gets every key
// pressed in the form or any of its controls and returns true when it took it.
void installKeyPreview(QWidget* form, std::function<bool(int key)> handler);

} // namespace cv::dialogs
