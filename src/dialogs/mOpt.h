// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRect>
#include <string>

class QWidget;

namespace cv::dialogs {

// Window positions are kept in the units the settings have always used:
// "PosMain" and "PosOpt" in pixels, "FrmSliderL"/"FrmSliderT" in twips. A
// twip is 1/1440 inch; at the 96 logical dots per inch Qt's logical pixels
// stand for, that is 15 twips to the pixel on both axes.
constexpr int kTwipsPerPixelX = 15;
constexpr int kTwipsPerPixelY = 15;

// A stored position is the top-left corner of the window's own area (inside
// any frame the window manager adds), in Qt's logical pixels: what is saved is
// exactly what the next start restores at the same scale factor, frame or not.
// At another factor or on another screen the window is then fitted onto the
// screen (fitOnScreen).

// The window's left and top edges in pixels, each written as a single-precision
// number with the locale's decimal separator, joined by "|" (left first):
// a window at 320, 287 gives "320|287".
std::string PosString(const QWidget& window);

// Stores PosString(window) under the settings key. Where the platform cannot
// report window positions (native Wayland reports 0,0), or the window stands
// where the compositor put it instead of where it was asked to go (sway
// through XWayland), nothing is stored, so the stored place is never
// overwritten with one the user did not choose.
void SavePos(const std::string& key, const QWidget& window);

// Moves the window to the position stored under the key (its current position
// when the key is absent), then fits it onto a screen. A stored text that does
// not hold two numbers (in the locale's form) or holds a position no screen
// could have is dropped and the window stays where it is.
void LoadPos(const std::string& key, QWidget& window);

// Moves a window's own area to a top-left corner (frame not counted).
void MoveClientTo(QWidget& window, int left, int top);

// Where a window's outer rectangle must go to lie fully inside one of the
// screens' available areas, moved the least distance needed: a rectangle
// already inside one stays; one larger than an area keeps its top-left
// corner in that area. No areas: the rectangle as it is.
QRect fitRect(const QRect& frame, const QList<QRect>& areas);

// Where a window of `size` goes on `area` when it has no stored place: the
// centre of the area, or, when a window there would overlap `avoid` (the
// stamp, which stays above other windows), the nearest place beside `avoid`
// (below, above, right or left of it) that lies fully on the area. The
// top-left corner is returned.
QPoint placeBeside(const QSize& size, const QRect& avoid, const QRect& area);

// The window system places a window given in logical pixels at
// round((x - origin) * ratio) + origin device pixels from its screen's
// origin (which Qt keeps in device pixels), and sizes it at round(w * ratio):
// at a fractional ratio a window fitted to the last logical pixel can run one
// device pixel past the screen's edge. Moves the logical top-left corner back
// by whole pixels until the device rectangle ends at `deviceEnd` (exclusive
// right and bottom edges) or before it.
QPoint keepWithinDevicePixels(QPoint topLeft, QSize size, QPoint origin, qreal ratio, QPoint deviceEnd);

// Moves the window (its frame as far as it is known) fully onto the
// available area of the current screens, the least distance needed, and at
// a fractional scale factor wholly onto the screen's device pixels too.
void fitOnScreen(QWidget& window);

// The text with its first comma replaced by a point.
std::string CommaToPoint(std::string text);

} // namespace cv::dialogs
