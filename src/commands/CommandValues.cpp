// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/CommandValues.h"

#include "base/AppError.h"
#include "base/NumberText.h"

#include <cfloat>
#include <cmath>

namespace cv::commands {

namespace {

// A double that a float cannot hold is an overflow, as it would be for any
// single-precision field; a float never silently becomes infinite here.
float toFloat(double v) {
    if (std::isnan(v) || std::fabs(v) > FLT_MAX) throw AppError(kErrOverflow, "Overflow", "txtMsg_Change");
    return static_cast<float>(v);
}

} // namespace

int32_t colourValue(std::string_view text) {
    return parseInt32(text);
}
int16_t smallValue(std::string_view text) {
    return parseInt16(text);
}
uint8_t byteValue(std::string_view text) {
    return parseByte(text);
}
float decimalValue(std::string_view text) {
    return toFloat(parseLocaleDouble(text));
}
float leadingValue(std::string_view text) {
    return toFloat(leadingNumber(text));
}
bool booleanValue(std::string_view text) {
    return parseBool(text);
}

float hueFromDegrees(float degrees) {
    return toFloat(double(degrees) / 180.0 * 3.1415927);
}
float factorFromPercent(float percent) {
    return toFloat(double(percent) / 100.0);
}
float opacityFromTransparency(float percent) {
    return toFloat(1.0 - double(percent) / 100.0);
}

} // namespace cv::commands
