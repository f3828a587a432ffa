// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/StampConfig.h"

#include "base/AppError.h"
#include "base/NumberText.h"
#include "commands/CommandValues.h"

#include <vector>

namespace cv::commands {

namespace {

constexpr size_t kFields = 22;

// The fields of "A=": split at "|" into at most 22 parts, the last taking the rest.
std::vector<std::string> splitFields(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < kFields) {
        const size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) break;
        parts.emplace_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

// The stamp reads these fields as floats; the tool keeps them as the decimals
// they were written as.
double decimal(const std::string& text) {
    return roundTo(decimalValue(text), 4, Rounding::HalfToEven);
}

std::string boolField(bool b) {
    return b ? "True" : "False";
}

std::string adjustFields(const StampConfig& c) {
    return decimalField(c.hue) + "|" + decimalField(c.saturation) + "|" + decimalField(c.value) + "|" +
           decimalField(c.brightness) + "|" + decimalField(c.transparency);
}

} // namespace

// The stamp keeps these values as floats; four decimals hold every value the
// tool's controls give and drop the float's binary tail ("0.3", not
// "0.300000011920929").
std::string decimalField(double v) {
    return formatGeneral(roundTo(v, 4, Rounding::HalfToEven));
}

std::string leadingField(double v) {
    return formatGeneral(roundTo(v, 4, Rounding::HalfToEven), '.');
}

std::optional<StampConfig> StampConfig::parse(std::string_view selected) {
    const std::vector<std::string> f = splitFields(selected);
    if (f.size() != kFields) return std::nullopt;
    StampConfig c;
    try {
        c.picture = f[0];
        c.font = f[1];
        c.style = smallValue(f[2]);
        c.size = roundTo(leadingValue(f[3]), 4, Rounding::HalfToEven);
        c.textColor = colourValue(f[4]);
        c.textX = decimal(f[5]);
        c.textY = decimal(f[6]);
        c.shadowColor = colourValue(f[7]);
        c.shadowX = decimal(f[8]);
        c.shadowY = decimal(f[9]);
        c.shadowAlpha = byteValue(f[10]);
        c.lineColor = colourValue(f[11]);
        c.lineWidth = smallValue(f[12]);
        c.textFill = booleanValue(f[13]);
        c.shadowOn = booleanValue(f[14]);
        c.lineOn = booleanValue(f[15]);
        c.lineBehind = booleanValue(f[16]);
        c.hue = decimal(f[17]);
        c.saturation = decimal(f[18]);
        c.value = decimal(f[19]);
        c.brightness = decimal(f[20]);
        c.transparency = decimal(f[21]);
    } catch (const AppError&) {
        return std::nullopt;
    }
    return c;
}

std::string StampConfig::selected() const {
    std::string s = picture + "|" + font + "|" + std::to_string(style) + "|" + leadingField(size) + "|" +
                    std::to_string(textColor) + "|" + decimalField(textX) + "|" + decimalField(textY) + "|" +
                    std::to_string(shadowColor) + "|" + decimalField(shadowX) + "|" + decimalField(shadowY) +
                    "|" + std::to_string(shadowAlpha) + "|" + std::to_string(lineColor) + "|" +
                    std::to_string(lineWidth) + "|" + boolField(textFill) + "|" + boolField(shadowOn) + "|" +
                    boolField(lineOn) + "|" + boolField(lineBehind) + "|" + adjustFields(*this);
    return s;
}

std::string StampConfig::commandP() const {
    return "P=" + picture + "|" + adjustFields(*this);
}

std::string StampConfig::commandAdjust() const {
    return "p=" + adjustFields(*this);
}

} // namespace cv::commands
