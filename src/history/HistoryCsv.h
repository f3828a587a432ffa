// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/DateTime.h"
#include "history/HistoryFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cv::history {

// "yyyy-mm-ddThh:nn:ss", the local time as written in the CSV and the bar's JSON.
std::string isoTime(const DateTime& t);
// A date as given to --since: "yyyy-mm-dd", optionally followed by "T" or a
// space and "hh:nn" or "hh:nn:ss". nullopt for anything else.
std::optional<DateTime> parseSinceDate(std::string_view text);

// The records as CSV, oldest first: "time,temperature,min,max", one row per
// reading (min and max empty) and one per hour kept as an hour (the hour's
// start, its mean, minimum and maximum); °C with a point and one decimal.
std::string csv(const std::vector<Record>& records, const std::optional<DateTime>& since);

// `calorvane --history csv [--since DATE]`: the CSV on stdout. nullopt when the
// arguments do not ask for it; otherwise the exit status.
std::optional<int> runCsvIfAsked(int argc, char** argv);

} // namespace cv::history
