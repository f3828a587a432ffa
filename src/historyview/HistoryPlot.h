// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/HistoryFile.h"

#include <QImage>
#include <QString>

class QPainter;

#include <optional>
#include <vector>

namespace cv::historyview {

// The spans the window offers.
enum class Span { Day, Week, Month, Year };
int64_t spanSeconds(Span s);

// The plot of the readings between `from` and `to`, worked out once per
// pixel column so that a year of hours and a week of readings cost the same
// to draw: each column holds the hourly band (minimum to maximum of the hours
// that cover it), the readings' lowest and highest, and whether the line
// goes on from the column before (no gap of more than kGapSeconds between
// their readings, or adjacent hours).
struct Column {
    bool band = false, line = false, joined = false;
    int bandMin = 0, bandMax = 0, bandMean = 0; // tenths of °C
    int lineMin = 0, lineMax = 0, lineFirst = 0, lineLast = 0;
    DateTime firstTime, lastTime;
    size_t nearest = 0; // the record shown when the pointer is over the column
};
inline constexpr int64_t kGapSeconds = 15 * 60;

class HistoryPlot {
public:
    // `records` oldest first in time within each kind (the file's order).
    HistoryPlot(const std::vector<history::Record>& records, DateTime from, DateTime to, int width);

    bool empty() const { return !any_; }
    int width() const { return static_cast<int>(columns_.size()); }
    const Column& column(int x) const { return columns_.at(static_cast<size_t>(x)); }
    // The temperature range shown, whole degrees (tenths), at least 2 °C.
    int low() const { return low_; }
    int high() const { return high_; }
    // The record under the pointer's column, if the column holds any.
    std::optional<history::Record> recordAt(int x) const;

    // Draws the plot into `image` (the plot area is the whole image): the
    // band, the line, the grid of whole degrees and, with labels, the degree
    // and time labels; `cursor` >= 0 draws the pointer's line.
    void draw(QImage& image, bool labels, int cursor = -1) const;

private:
    int y(int tenths, int height) const;
    void drawTimeLabels(QPainter& p, int width, int height) const;
    const std::vector<history::Record>* records_;
    DateTime from_, to_;
    std::vector<Column> columns_;
    int low_ = 0, high_ = 20;
    bool any_ = false;
    mutable int bottomPad_ = 4; // set by draw: room for the time labels
};

// "−5.2 °C 18.12.2026 в 20:42" for a reading; for an hour its mean, range and hour.
QString recordText(const history::Record& r);
// "Сегодня: от −5.2 °C (03:10) до +9.3 °C (14:00)", or that there are no readings today.
QString todayText(const std::optional<history::LowHigh>& lh);

} // namespace cv::historyview
