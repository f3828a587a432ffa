// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryCsv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace cv::history {

namespace {

// Prints the stored history as CSV for a command line that asks for it. runCsvIfAsked() checks the
// arguments, loads the file and hands its records to csv(), which filters, sorts and formats them.
// Nothing goes to stdout until the whole text is built, so bad arguments or an unreadable history
// leave it empty.
std::string tenthsText(int16_t t) {
    char buf[16];
    // The sign is printed apart because -5 / 10 is 0 and would lose it: -5 gives "-0.5".
    std::snprintf(buf, sizeof buf, "%s%d.%d", t < 0 ? "-" : "", std::abs(t) / 10, std::abs(t) % 10);
    return buf;
}

bool digits(std::string_view s, size_t at, size_t n, int& out) {
    // The length is checked before any index, so callers may ask beyond the end of a short text.
    if (at + n > s.size()) return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

} // namespace

std::string isoTime(const DateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year(), t.month(), t.day(), t.hour(),
                  t.minute(), t.second());
    return buf;
}

std::optional<DateTime> parseSinceDate(std::string_view s) {
    int y, mo, d, h = 0, mi = 0, sec = 0;
    if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d))
        return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2, h) || s.size() < 16 || s[13] != ':' ||
            !digits(s, 14, 2, mi))
            return std::nullopt;
        // Only lengths 16 and 19 pass, so a half-typed seconds part is refused.
        if (s.size() > 16 && (s.size() != 19 || s[16] != ':' || !digits(s, 17, 2, sec))) return std::nullopt;
    }
    try {
        return DateTime::fromCivil(y, mo, d, h, mi, sec);
    } catch (...) {
        return std::nullopt;
    }
}

std::string csv(const std::vector<Record>& records, const std::optional<DateTime>& since) {
    std::vector<Record> rows;
    for (const Record& r : records)
        if (!since || r.time >= *since) rows.push_back(r);
    // File order need not be time order; records of equal time keep their file order.
    std::stable_sort(rows.begin(), rows.end(), [](const Record& a, const Record& b) { return a.time < b.time; });
    std::string out = "time,temperature,min,max\n";
    for (const Record& r : rows) {
        out += isoTime(r.time) + ',' + tenthsText(r.mean) + ',';
        // Both branches give four columns: a reading of 215 tenths ends in "21.5,,".
        if (r.kind == Record::Kind::Hour) out += tenthsText(r.min) + ',' + tenthsText(r.max);
        else out += ',';
        out += '\n';
    }
    return out;
}

std::optional<int> runCsvIfAsked(int argc, char** argv) {
    int at = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--history" && std::string_view(argv[i + 1]) == "csv") at = i;
    if (at < 0) return std::nullopt;
    std::optional<DateTime> since;
    for (int i = 1; i < argc; ++i) {
        if (i == at || i == at + 1) continue;
        const std::string_view a = argv[i];
        if (a == "--since" && i + 1 < argc) {
            since = parseSinceDate(argv[++i]);
            if (!since) {
                std::fprintf(stderr, "calorvane: --since takes a date as yyyy-mm-dd or yyyy-mm-ddThh:mm[:ss], not \"%s\"\n",
                             argv[i]);
                return 2;
            }
            continue;
        }
        // A --since without a value also ends here.
        std::fprintf(stderr, "calorvane: --history csv takes only --since DATE, not \"%s\"\n", argv[i]);
        return 2;
    }
    const std::string path = historyPath();
    const Loaded l = load(path);
    // An absent history is no error: the output is just the column names.
    if (l.status != LoadStatus::Ok && l.status != LoadStatus::Absent) {
        std::fprintf(stderr, "calorvane: history %s: %s\n", path.c_str(), statusText(l.status));
        return 1;
    }
    const std::string text = csv(l.parsed.records, since);
    // Buffered output can fail as late as the flush, so both results count.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) return 1;
    return 0;
}

} // namespace cv::history
