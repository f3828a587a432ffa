// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv::commands {

// A complete stamp configuration in the units of the commands: the 22 fields of
// "A=" (and of the catalogue's "Selected"), kept as the options tool edits them.
// Each field is read with the value kind the stamp itself reads it with
// (CommandValues), so a text that parses here is one the stamp accepts whole.
struct StampConfig {
    std::string picture;  // 1: relative to SkinDir, "Folder\file.png"
    std::string font;     // 2
    int style = 0;        // 3: 1 bold, 2 italic, 4 underline
    double size = 12;     // 4: pixels
    int32_t textColor = 65535;   // 5: 0xRRGGBB
    double textX = 0, textY = 0; // 6, 7
    int32_t shadowColor = 0;     // 8
    double shadowX = 0, shadowY = 0; // 9, 10
    int shadowAlpha = 128;       // 11: 0..255
    int32_t lineColor = 0;       // 12
    int lineWidth = 1;           // 13
    bool textFill = true;        // 14
    bool shadowOn = false;       // 15
    bool lineOn = false;         // 16
    bool lineBehind = false;     // 17
    double hue = 0;              // 18: degrees
    double saturation = 100;     // 19: percent
    double value = 100;          // 20: percent
    double brightness = 0;       // 21: percent
    double transparency = 0;     // 22: percent

    // Reads the body of an "A=" command. Nothing when a field is missing or
    // does not convert (such a text would leave the stamp half configured).
    static std::optional<StampConfig> parse(std::string_view selected);
    // The body of the "A=" command: 22 fields joined by "|", decimals with the
    // locale's separator and the font size with a point, as the stamp reads them.
    std::string selected() const;

    // The commands the options tool sends while the user edits.
    std::string commandA() const { return "A=" + selected(); }
    std::string commandP() const;      // "P=" picture and the adjustment
    std::string commandAdjust() const; // "p=" the adjustment only

    bool operator==(const StampConfig&) const = default;
};

// A decimal for a "decimal" command field (the locale's separator) and the
// font size's "leading number" (always a point), shortest exact text.
std::string decimalField(double v);
std::string leadingField(double v);

} // namespace cv::commands
