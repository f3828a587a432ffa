// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"

#include <string>
#include <vector>

namespace cv::reading {

// The ten temperature formats 0..9: a sign-sectioned pattern with one decimal
// (0..4) or none (5..9), followed by "", "°", " °", "°C" or " °C". The stamp
// always shows a point, whatever the locale's separator. A number outside 0..9
// (an edited store) gives the bare one-decimal pattern below 0 and the bare
// integer pattern above 9. A reading that is not a finite number shows "?"
// in place of the number, with the format's suffix. Never throws.
std::string GetTemperFormat(double reading, int format);

// The tray tooltip: the reading with one decimal in the locale's own separator
// ("?" when it is not a finite number), " °C", CR LF, then "d.mm.yyyy в hh:nn".
std::string TooltipText(double reading, const DateTime& time);

// What the tray tooltip (and a status bar's) says about a temperature client:
// TooltipText of the reading, or "? °C" alone while there is none; and, while
// a whole round of the endpoints has gone unanswered, a line "нет ответа: "
// naming the endpoints asked. With maxChars (0: no limit) the list is cut,
// ending in "…", so that the whole text keeps within that many characters.
std::string ClientTooltip(bool hasReading, double reading, const DateTime& time,
                          const std::vector<std::string>& unanswered, size_t maxChars);

} // namespace cv::reading
