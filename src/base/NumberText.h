// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cv {

enum class Rounding { HalfAwayFromZero, HalfToEven };

// The locale's decimal separator, used wherever the system formats or reads a
// number "with the locale". It is read from the C library's locale on first use
// and can be set explicitly (tests use ',' to exercise a comma locale).
char decimalSeparator();
void setDecimalSeparator(char sep);

// Number text by pattern. Supported patterns: "+0.0;-0.0", "+0;-0", "0.0", "0",
// "00", "00-000". In the two-section patterns the section is chosen by the sign
// of the value before rounding (so -0.04 gives "-0.0"). Rounding is to the
// pattern's decimals, halves away from zero unless told otherwise. The decimal
// separator is decimalSeparator() unless `sep` is given. Throws AppError 5 for an
// unknown pattern.
std::string formatPattern(double value, std::string_view pattern,
                          Rounding rounding = Rounding::HalfAwayFromZero, char sep = 0);

// Shortest general decimal text of a value (like "4.5", "-12", "-0.3",
// "1E+20"), with the given separator (decimalSeparator() when 0), no grouping.
std::string formatGeneral(double value, char sep = 0);

// Round to a whole number.
double roundTo(double value, int decimals, Rounding rounding);
int64_t roundWhole(double value, Rounding rounding); // throws AppError 6 beyond int64

// Readers. All trim leading and trailing blanks first unless said otherwise.

// A number written with the locale separator (decimalSeparator(); a point is
// also accepted when the separator is not a point, only if no grouping is
// involved). Throws AppError 13 when the text is not a number; 6 on overflow
// (infinite result).
double parseLocaleDouble(std::string_view text);
// Like parseLocaleDouble but with a fixed separator.
double parseDoubleWith(std::string_view text, char sep);

// "Leading number": reads the longest numeric prefix with a point as the
// separator, skipping blanks; letters end it; "&H" hex is also read. No number
// at all gives 0. Never throws.
double leadingNumber(std::string_view text);

// Boolean text: "True"/"False" in any letter case, or a number (non-zero is
// true). Throws AppError 13 otherwise.
bool parseBool(std::string_view text);

// Whole numbers: decimal (a fraction is rounded halves to even) or "&H" hex
// (16-bit hex keeps its two's complement sign, "&HFFFF" is -1 as 16-bit;
// for 32-bit "&HFFFFFFFF" is -1). Out of range raises AppError 6; not a number
// raises 13.
int16_t parseInt16(std::string_view text);
int32_t parseInt32(std::string_view text);
uint8_t parseByte(std::string_view text);

// Range-checked narrowing of an already computed number, halves to even; error 6.
int16_t toInt16(double v);
int32_t toInt32(double v);
uint8_t toByte(double v);

} // namespace cv
