// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/ProgramState.h"

#include <QIcon>
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

namespace cv::render {

class TrayIcon;

// The 16 by 16 canvas the digit icon is drawn on (the notifier picture box):
// its colours in the 0xBBGGRR order, its font weight and its picture, the
// last icon built (see-through pixels have alpha 0). Sizes is the tray icon
// made from that picture at every size (TrayIconAllSizes), kept so that a
// reading that draws the same picture hands the tray the same icon again.
struct TrayCanvas {
    int32_t ForeColor = 0;        // text colour
    int32_t BackColor = 0xFFFFFF; // background colour
    bool FontBold = false;
    QImage Picture;
    QIcon Sizes;
    std::string SizesKey; // what Sizes was made from
};

inline constexpr int kTrayIconSize = 16;

// The sizes, in logical pixels, the tray icon is built for; each is also
// built at twice its pixels for screens scaled to 200 %.
inline constexpr int kTrayIconSizes[] = {16, 22, 24, 32, 48};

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

// The icon text drawn directly at size by size pixels, laid out as on the
// 16-pixel canvas and scaled to the size (the font, the offset from the top),
// smoothed. The see-through colour (the key) is the canvas's background colour
// when transparent is on, else black: what would be drawn in it is not, and
// a digit edge over it takes the coverage as its alpha. With transparent on,
// the digits get a halo (below).
QImage TrayDigitImage(const TrayCanvas& canvas, const std::string& text, bool transparent, int size);

// The halo's colour for a digit colour (0xBBGGRR): white around dark digits,
// black around light ones, so that the digits read on a light and on a dark
// panel alike.
QRgb TrayHaloColor(int32_t foreColor);

// Around the digits of a 16-pixel icon made by TextToIcon: every see-through
// pixel next to a digit pixel (the eight neighbours) takes the halo colour.
// The digits' own pixels are left as they are.
QImage WithTrayHalo(const QImage& icon, QRgb halo);

// The pixel sizes of the tray icon's entries, in the order they are added:
// every size of kTrayIconSizes at ratio 1 and 2, each pixel size once.
const std::vector<int>& TrayIconEntrySizes();

// One entry of the tray icon: the 16-pixel one is the canvas picture (with
// the halo when transparent), the others are drawn at their own pixel size.
QImage TrayIconEntry(const TrayCanvas& canvas, const std::string& text, bool transparent, int px);

// Whether a request of `size` device pixels is a short slot: lower than the
// canvas and wider than high (trayer's 22 by 14). Scaling a square entry
// into it would shrink the digits below their own pixels and blur them.
bool IsShortTraySlot(const QSize& size);

// The entry for a short slot: the canvas's digits (with their halo, or their
// background on the opaque look) at their own pixels, centred in the slot,
// and scaled down only when they do not fit in it.
QImage TrayShortSlotEntry(const TrayCanvas& canvas, const std::string& text, bool transparent, const QSize& slot);

// The tray icon for the canvas and text with an entry for every size of
// TrayIconEntrySizes. An entry is drawn only when someone asks the icon for a
// picture that comes from it (the tray host painting the icon, or reading it
// to send it on), and is kept for the icon's life; what the icon answers is
// what an icon holding all the entries, added in that order, answers, except
// that a short slot gets its own entry at its own size.
QIcon TrayIconAllSizes(const TrayCanvas& canvas, const std::string& text, bool transparent);

// How many entries the tray icons have drawn in this process, for tests and
// benchmarks.
int TrayIconEntriesDrawn();

// Redraws the tray icon for the reading t: in the digital view the digits in
// the colours for t's sign, otherwise the program's own icon.
void DrawTrayDigits(double t, const TraySettings& settings, TrayCanvas& canvas, TrayIcon& tray,
                    const QIcon& programIcon);

} // namespace cv::render
