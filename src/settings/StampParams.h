// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace cv {

// The stamp's drawing parameters, in the record's order. Booleans are plain bool
// here; where a 16-bit true (-1) is needed on a boundary, the boundary converts.
struct StampParams {
    bool TextFill = false;
    std::string Text;      // the formatted temperature, set before each drawing
    int32_t TextColor = 0; // 0xRRGGBB, drawn opaque
    uint8_t TextAlpha = 0; // always 255 when drawn
    float TextX = 0;       // offset to the right, unscaled picture pixels
    float TextY = 0;       // offset upwards, unscaled picture pixels
    bool ScaleOn = false;
    float ScaleX = 0; // percent
    float ScaleY = 0; // percent
    bool LineOn = false;
    bool LineBehind = false;
    int32_t LineColor = 0; // 0xRRGGBB
    float LineWidth = 0;   // a whole number
    uint8_t LineAlpha = 0; // always 255 when drawn
    bool ShadowOn = false;
    int32_t ShadowColor = 0; // 0xRRGGBB
    float ShadowX = 0;       // pixels to the right, not scaled
    float ShadowY = 0;       // pixels upwards, not scaled
    uint8_t ShadowAlpha = 0;
    std::string FontName;
    float FontSize = 0; // pixels
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    uint8_t WinTrans = 0; // whole-window transparency, 0 opaque

    bool operator==(const StampParams&) const = default;
};

// The five picture colour adjustment values kept beside the record.
struct PicAdjust {
    float PicHue = 0;        // radians
    float PicSaturation = 0; // factor, neutral 1
    float PicValue = 0;      // factor, neutral 1
    float PicBrightness = 0; // offset in units of full intensity, neutral 0
    float PicOpacity = 0;    // alpha factor, neutral 1

    bool operator==(const PicAdjust&) const = default;
};

// FontStyleChange: sets FontBold = bit 0, FontItalic = bit 1, FontUnderline =
// bit 2 of style, all three together; higher bits are ignored.
void FontStyleChange(StampParams& p, int32_t style);
// The same, with the style given as text: a small whole number (decimal, a
// fraction rounded halves to even, or "&H" hex; -32768..32767). Text that is no
// such number throws AppError 13 (6 when out of range) and leaves the flags as
// they were.
void FontStyleChange(StampParams& p, const std::string& style);

} // namespace cv
