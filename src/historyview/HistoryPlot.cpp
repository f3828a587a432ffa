// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyview/HistoryPlot.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cv::historyview {

using history::Record;

namespace {

// Turns history records into a picture and into the texts shown beside it. The HistoryPlot
// constructor sorts the records into one Column per pixel and settles the temperature range; draw
// and recordAt then work from those columns, so a repaint does not walk the records again. The
// plot keeps a pointer to the caller's vector and indexes into it, so that vector must stay alive
// and unchanged for as long as recordAt may be called. Inside the plot temperatures are ints in
// tenths of a degree.
const QColor kBackground(255, 255, 255);
const QColor kGrid(225, 225, 225);
const QColor kZero(170, 170, 170);
const QColor kBand(168, 200, 240);
const QColor kBandMean(48, 96, 160);
const QColor kLine(16, 64, 160);
const QColor kCursor(200, 60, 60);
const QColor kLabel(90, 90, 90);
constexpr int kPad = 4; // pixels above the highest and below the lowest value
constexpr int kLabelStrip = 20;

// The sign is written apart from the digits because -5 / 10 is 0 and would lose it: -5 gives
// "-0.5", 93 gives "+9.3" and 0 gives "0.0".
QString degrees(int tenths) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%d.%d", tenths > 0 ? "+" : tenths < 0 ? "-" : "", std::abs(tenths) / 10,
                  std::abs(tenths) % 10);
    return QString::fromLatin1(buf);
}

QString dayAndTime(const DateTime& t) {
    return QString::asprintf("%02d.%02d.%04d", t.day(), t.month(), t.year()) + QLatin1Char(' ') +
           QCoreApplication::translate("HistoryWindow", "в %1").arg(QString::asprintf("%02d:%02d", t.hour(), t.minute()));
}

} // namespace

int64_t spanSeconds(Span s) {
    switch (s) {
    case Span::Day: return 86400;
    case Span::Week: return 7 * 86400;
    case Span::Month: return 30 * 86400;
    case Span::Year: return 365 * 86400;
    }
    // Reached only by a value outside the enumeration, which counts as a day.
    return 86400;
}

HistoryPlot::HistoryPlot(const std::vector<Record>& records, DateTime from, DateTime to, int width)
    : records_(&records), from_(from), to_(to), columns_(static_cast<size_t>(std::max(1, width))) {
    // The plot covers the seconds from f up to, but not including, f + span. A span of at least
    // one second keeps columnOf from dividing by zero when from and to are equal.
    const int64_t f = from.serialSeconds(), span = std::max<int64_t>(1, from.secondsTo(to));
    const int w = static_cast<int>(columns_.size());
    // Valid for f <= s < f + span, which the callers below ensure. Multiplying first keeps the
    // precision: with a day on 800 columns, 3600 seconds after f gives 3600 * 800 / 86400 = 33.
    auto columnOf = [&](int64_t s) { return static_cast<int>((s - f) * w / span); };
    std::vector<int64_t> bandSum(columns_.size()), bandCount(columns_.size());
    int lo = INT32_MAX, hi = INT32_MIN;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        const int64_t s = r.time.serialSeconds();
        if (r.kind == Record::Kind::Reading) {
            if (s < f || s >= f + span) continue;
            Column& c = columns_[static_cast<size_t>(columnOf(s))];
            // The first reading seeds the extremes; otherwise the zeros of a fresh Column would
            // count as a reading of 0.0.
            if (!c.line) {
                c.line = true;
                c.lineMin = c.lineMax = c.lineFirst = r.mean;
                c.firstTime = r.time;
            }
            c.lineMin = std::min<int>(c.lineMin, r.mean);
            c.lineMax = std::max<int>(c.lineMax, r.mean);
            c.lineLast = r.mean;
            c.lastTime = r.time;
            c.nearest = i;
        } else {
            // An hour record stands for the 3600 seconds from its time, so it is kept when a part
            // of it lies in the plot, and its ends are cut to the edges below.
            if (s + 3600 <= f || s >= f + span) continue;
            const int x0 = std::max(0, columnOf(std::max(s, f)));
            // The last second of the hour, not its end, picks the last column. With a day on 800
            // columns the hour starting 3600 seconds after f fills columns 33 to 66; the next one
            // starts in 66 too, which is why means are summed and averaged per column.
            const int x1 = std::min(w - 1, columnOf(std::min(s + 3600, f + span) - 1));
            for (int x = x0; x <= x1; ++x) {
                Column& c = columns_[static_cast<size_t>(x)];
                if (!c.band) {
                    c.band = true;
                    c.bandMin = r.min;
                    c.bandMax = r.max;
                }
                c.bandMin = std::min<int>(c.bandMin, r.min);
                c.bandMax = std::max<int>(c.bandMax, r.max);
                bandSum[static_cast<size_t>(x)] += r.mean;
                ++bandCount[static_cast<size_t>(x)];
                // A reading in the column takes precedence over an hour, whichever comes first in
                // the records, because the reading branch sets nearest unconditionally.
                if (!c.line) c.nearest = i;
            }
        }
        lo = std::min<int>(lo, r.min);
        hi = std::max<int>(hi, r.max);
        any_ = true;
    }
    // The line goes on from the column before unless its readings are too far apart.
    const Column* previous = nullptr;
    for (size_t x = 0; x < columns_.size(); ++x) {
        Column& c = columns_[x];
        if (c.band) c.bandMean = static_cast<int>(std::lround(static_cast<double>(bandSum[x]) / static_cast<double>(bandCount[x])));
        if (!c.line) continue;
        // Measured from the last reading of the previous column that has one, so empty columns
        // between them do not break the line: readings 10 minutes apart are joined, 20 minutes
        // apart are not.
        c.joined = previous && previous->lastTime.secondsTo(c.firstTime) <= kGapSeconds;
        previous = &c;
    }
    if (any_) {
        // Rounded outwards to whole degrees: readings from -5.2 to 9.3 give -60 and 100. Without
        // records the range keeps its defaults, 0 to 20.
        low_ = static_cast<int>(std::floor(lo / 10.0)) * 10;
        high_ = static_cast<int>(std::ceil(hi / 10.0)) * 10;
        // y() divides by high_ - low_, so the range must not collapse. Values from 21.3 to 21.8
        // give 210 and 220, mid becomes 210, and the plot shows 200 to 220.
        if (high_ - low_ < 20) {
            const int mid = (low_ + high_) / 20 * 10;
            low_ = mid - 10;
            high_ = mid + 10;
            if (low_ > lo) low_ -= 10, high_ -= 10;
            if (high_ < hi) low_ += 10, high_ += 10;
        }
    }
}

int HistoryPlot::y(int tenths, int height) const {
    // Needs bottomPad_ as draw set it for this image. With height 240 and labels, inner is 215:
    // high_ lands on row 4 and low_ on row 219.
    const int inner = std::max(1, height - 1 - kPad - bottomPad_);
    return kPad + static_cast<int>(std::lround(static_cast<double>(high_ - tenths) * inner / (high_ - low_)));
}

std::optional<Record> HistoryPlot::recordAt(int x) const {
    // A pointer beyond the columns, or over a column with no record, gives nothing.
    if (x < 0 || x >= width()) return std::nullopt;
    const Column& c = columns_[static_cast<size_t>(x)];
    if (!c.line && !c.band) return std::nullopt;
    return (*records_)[c.nearest];
}

void HistoryPlot::draw(QImage& image, bool labels, int cursor) const {
    image.fill(kBackground);
    // The time labels get a strip of their own under the values.
    bottomPad_ = labels ? kLabelStrip : kPad;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int h = image.height();
    const int w = std::min(image.width(), width());
    // Whole-degree lines, at a step that gives a handful of them.
    const int range = high_ - low_;
    // Takes the first step that fits the range at most 8 times: a range of 160 is 16 steps of 10
    // but 8 steps of 20, so lines come every 2 degrees.
    int step = 10;
    for (int s : {10, 20, 50, 100, 200, 500, 1000})
        if (range / s <= 8) {
            step = s;
            break;
        }
    // Starting from a multiple of the step puts the zero line on the grid whenever 0 is in range.
    // The division cuts towards zero, so a positive low_ of 50 with step 20 starts at 40, which is
    // skipped.
    for (int t = (low_ / step) * step; t <= high_; t += step) {
        if (t < low_) continue;
        p.setPen(t == 0 ? kZero : kGrid);
        p.drawLine(0, y(t, h), image.width() - 1, y(t, h));
        if (labels) {
            p.setPen(kLabel);
            p.drawText(2, y(t, h) - 2, degrees(t));
        }
    }
    if (labels) drawTimeLabels(p, image.width(), h);
    // Within a column the band is drawn before the line, so the readings stay visible on top of
    // the hourly range.
    const Column* previous = nullptr;
    int previousX = 0;
    for (int x = 0; x < w; ++x) {
        const Column& c = columns_[static_cast<size_t>(x)];
        if (c.band) {
            p.setPen(kBand);
            p.drawLine(x, y(c.bandMax, h), x, y(c.bandMin, h));
            p.setPen(kBandMean);
            p.drawPoint(x, y(c.bandMean, h));
        }
        if (c.line) {
            p.setPen(kLine);
            // Connects the last reading of the previous column to the first of this one; the
            // vertical stroke that follows covers the extremes within the column.
            if (c.joined && previous) p.drawLine(previousX, y(previous->lineLast, h), x, y(c.lineFirst, h));
            p.drawLine(x, y(c.lineMax, h), x, y(c.lineMin, h));
            previous = &c;
            previousX = x;
        }
    }
    if (cursor >= 0 && cursor < image.width()) {
        p.setPen(kCursor);
        p.drawLine(cursor, 0, cursor, h - 1);
    }
}

void HistoryPlot::drawTimeLabels(QPainter& p, int w, int h) const {
    // Marks at whole hours (a day), midnights (a week, a month: every few
    // days) or the first of each month (a year), with their time or date.
    const int64_t span = std::max<int64_t>(1, from_.secondsTo(to_));
    // The marks count from midnight, so they fall on round times; those before from_ are skipped
    // in the loop.
    DateTime t = history::startOfDay(from_);
    auto next = [&](const DateTime& d) {
        if (span <= 2 * 86400) return d.addSeconds(3 * 3600);
        if (span <= 8 * 86400) return d.addSeconds(86400);
        if (span <= 40 * 86400) return d.addSeconds(5 * 86400);
        const int m = d.month() == 12 ? 1 : d.month() + 1;
        return DateTime::fromCivil(d.month() == 12 ? d.year() + 1 : d.year(), m, 1);
    };
    // A step of one month must start on the first of a month, since next() goes to the first of
    // the following one.
    if (span > 40 * 86400) t = DateTime::fromCivil(from_.year(), from_.month(), 1);
    for (; t < to_; t = next(t)) {
        if (t < from_) continue;
        const int x = static_cast<int>(from_.secondsTo(t) * w / span);
        p.setPen(kGrid);
        p.drawLine(x, 0, x, h - 1);
        p.setPen(kLabel);
        const QString text = span <= 2 * 86400 ? QString::asprintf("%02d:00", t.hour())
                             : span <= 40 * 86400 ? QString::asprintf("%02d.%02d", t.day(), t.month())
                                                  : QString::asprintf("%02d.%04d", t.month(), t.year());
        p.drawText(x + 2, h - 3, text);
    }
}

QString recordText(const Record& r) {
    if (r.kind == Record::Kind::Reading)
        return degrees(r.mean) + QStringLiteral(" °C ") + dayAndTime(r.time);
    // The end is given as a time alone, after the full date of the start: an hour from 20:00 ends
    // in "20:00–21:00".
    const DateTime end = r.time.addSeconds(3600);
    return QCoreApplication::translate("HistoryWindow", "в среднем %1 °C (от %2 до %3), %4–%5")
        .arg(degrees(r.mean), degrees(r.min), degrees(r.max), dayAndTime(r.time),
             QString::asprintf("%02d:%02d", end.hour(), end.minute()));
}

QString todayText(const std::optional<history::LowHigh>& lh) {
    // Unlike the records, the low and high come in degrees, so they are scaled and rounded to
    // tenths for degrees().
    if (!lh) return QCoreApplication::translate("HistoryWindow", "Сегодня показаний нет");
    auto hm = [](const DateTime& t) { return QString::asprintf("%02d:%02d", t.hour(), t.minute()); };
    return QCoreApplication::translate("HistoryWindow", "Сегодня: от %1 °C (%2) до %3 °C (%4)")
        .arg(degrees(static_cast<int>(std::lround(lh->min * 10))), hm(lh->minTime),
             degrees(static_cast<int>(std::lround(lh->max * 10))), hm(lh->maxTime));
}

} // namespace cv::historyview
