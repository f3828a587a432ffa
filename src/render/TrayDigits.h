#pragma once

#include "settings/ProgramState.h"

#include <QIcon>
#include <QImage>
#include <cstdint>
#include <string>

namespace cv::render {

class TrayIcon;

// The 16 by 16 canvas the digit icon is drawn on (the notifier picture box):
// its colours in the 0xBBGGRR order, its font weight and its picture, the
// last icon built (see-through pixels have alpha 0).
struct TrayCanvas {
    int32_t ForeColor = 0;        // text colour
    int32_t BackColor = 0xFFFFFF; // background colour
    bool FontBold = false;
    QImage Picture;
};

inline constexpr int kTrayIconSize = 16;

// The icon text for a reading: |t| rounded to a whole number (halves away
// from zero), a space before a single digit, then the degree sign unless the
// digits are two or more and the font is bold. The sign is left to the colours.
// A reading that is not a finite number shows " ?".
std::string TrayDigitText(double t, bool bold);

// An icon from the top-left w by h pixels of an image: every pixel of the key
// colour (0xBBGGRR; -1 takes the colour of pixel (0, 0)) becomes see-through,
// every other pixel stays as it is, opaque.
QImage IconFromDC(const QImage& source, int w, int h, int64_t key);

// The picture that shows an icon.
QIcon PictureFromIcon(const QImage& icon);

// Draws the text on the canvas, one pixel below its top edge in an 8-point
// sans serif, and makes the canvas picture the 16 by 16 icon of it; with
// transparent on the background colour is see-through, otherwise black is.
void TextToIcon(TrayCanvas& canvas, const std::string& text, bool transparent);

// Redraws the tray icon for the reading t: in the digital view the digits in
// the colours for t's sign, otherwise the program's own icon.
void DrawTrayDigits(double t, const TraySettings& settings, TrayCanvas& canvas, TrayIcon& tray,
                    const QIcon& programIcon);

} // namespace cv::render
