#pragma once

#include <string>

class QWidget;

namespace cv::dialogs {

// Window positions are kept in the units the settings have always used:
// "PosMain" and "PosOpt" in pixels, "FrmSliderL"/"FrmSliderT" in twips. A
// twip is 1/1440 inch; at the 96 logical dots per inch Qt's logical pixels
// stand for, that is 15 twips to the pixel on both axes.
constexpr int kTwipsPerPixelX = 15;
constexpr int kTwipsPerPixelY = 15;

// The window's left and top edges in pixels, each written as a single-precision
// number with the locale's decimal separator, joined by "|" (left first):
// a window at 320, 287 gives "320|287".
std::string PosString(const QWidget& window);

// Stores PosString(window) under the settings key.
void SavePos(const std::string& key, const QWidget& window);

// Moves the window to the position stored under the key (its current position
// when the key is absent). A stored text that does not hold two numbers (in
// the locale's form) or holds a position no screen could have is dropped and
// the window stays where it is.
void LoadPos(const std::string& key, QWidget& window);

// The text with its first comma replaced by a point.
std::string CommaToPoint(std::string text);

} // namespace cv::dialogs
