// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace cv::commands {

// The value kinds of the stamp commands. Each throws AppError 13 ("Type
// mismatch") for a text that is not of its kind and 6 ("Overflow") for one out
// of its range, so that a command stops at its first faulty field.

// A decimal whole number with an optional sign, or "&H" and hexadecimal
// digits; a fraction is rounded to the nearest whole number, halves to even.
int32_t colourValue(std::string_view text); // 32-bit range (colours, handles)
int16_t smallValue(std::string_view text);  // -32768..32767
uint8_t byteValue(std::string_view text);   // 0..255
// A decimal number with the locale's separator, as a float.
float decimalValue(std::string_view text);
// The number at the start of the text, with "." as the decimal point whatever
// the locale; reading stops at the first character that cannot continue it; no
// number gives 0.
float leadingValue(std::string_view text);
// "True" or "False" in any letter case, or a number (non-zero is true).
bool booleanValue(std::string_view text);

// The picture colour adjustment values as stored from their command units.
float hueFromDegrees(float degrees);          // radians
float factorFromPercent(float percent);       // percent / 100
float opacityFromTransparency(float percent); // 1 - percent / 100

} // namespace cv::commands
