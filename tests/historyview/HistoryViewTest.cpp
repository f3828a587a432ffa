// SPDX-License-Identifier: GPL-3.0-or-later
#include "historyview/HistoryPlot.h"
#include "historyview/HistoryWindow.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace cv;
using namespace cv::history;
using namespace cv::historyview;

namespace {

// 18 December 2026, midnight (a constant: a DateTime made at static
// initialisation would depend on the order of initialisation).
const DateTime kFrom = DateTime::fromSerialSeconds(int64_t{46374} * 86400);
const int64_t kHour = 3600;

// A day: readings every 20 s rising from -5 °C to +3 °C over 00:00..08:00, none
// 08:00..10:00, readings falling 10:00..16:00, then hours with a band of 2 °C.
std::vector<Record> knownDay() {
    std::vector<Record> rs;
    // The hours are put in first although they come last in the day, so the plot and lowHigh get
    // records out of time order.
    for (int64_t s = 16 * kHour; s < 24 * kHour; s += kHour)
        rs.push_back(Record{Record::Kind::Hour, 180, kFrom.addSeconds(s), -20, -10, 0});
    // Rises one degree an hour, so 04:00 is -1.0. The last reading, at 07:59:40, is 2.994 and is
    // stored as 3.0.
    for (int64_t s = 0; s < 8 * kHour; s += 20) rs.push_back(*readingRecord(-5 + 8.0 * s / (8 * kHour), kFrom.addSeconds(s)));
    for (int64_t s = 10 * kHour; s < 16 * kHour; s += 20)
        rs.push_back(*readingRecord(3 - 5.0 * (s - 10 * kHour) / (6 * kHour), kFrom.addSeconds(s)));
    return rs;
}

// Drops the alpha byte, so that only the colour itself is compared.
QRgb at(const QImage& i, int x, int y) { return i.pixel(x, y) & 0xffffff; }

int count(const QImage& img, int x, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) n += at(img, x, y) == (colour & 0xffffff);
    return n;
}

} // namespace

TEST(HistoryPlot, AKnownDayDrawsToItsGoldenPixels) {
    const auto rs = knownDay();
    const HistoryPlot plot(rs, kFrom, kFrom.addSeconds(24 * kHour), 240);
    // The bounds are in tenths of a degree, like the records.
    EXPECT_EQ(plot.low(), -50);
    EXPECT_EQ(plot.high(), 30);
    QImage image(240, 100, QImage::Format_RGB32);
    plot.draw(image, false);
    // With the variable set, the picture is saved before the comparison, so a new one can be had
    // even when the test then fails.
    if (const char* dir = std::getenv("CV_WRITE_GOLDEN")) image.save(QString::fromUtf8(dir) + "/day-240x100.png", "PNG");
    // QImage equality also compares the format, and a PNG may load in another one, hence the
    // conversion to that of the drawn image.
    const QImage golden = QImage(QStringLiteral(CV_HISTORY_GOLDEN_DIR "/day-240x100.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(golden.isNull());
    EXPECT_EQ(image, golden);

    // What the golden shows, column by column: 10 columns an hour.
    const QRgb line = qRgb(16, 64, 160), band = qRgb(168, 200, 240);
    EXPECT_GT(count(image, 40, line), 0);   // 04:00: the line
    EXPECT_EQ(count(image, 90, line), 0);   // 09:00: the gap
    EXPECT_EQ(count(image, 90, band), 0);
    EXPECT_GT(count(image, 130, line), 0);  // 13:00
    EXPECT_GT(count(image, 200, band), 10); // 20:00: the hourly band
    EXPECT_EQ(count(image, 200, line), 0);
    // Column 100 has a line of its own but is not joined to the column before it, which keeps a
    // stroke from being drawn across the two empty hours.
    EXPECT_TRUE(plot.column(100).line && !plot.column(100).joined); // the first column after the gap
    EXPECT_TRUE(plot.column(101).joined);
}

TEST(HistoryPlot, ThePointerNamesTheRecordUnderIt) {
    const auto rs = knownDay();
    const HistoryPlot plot(rs, kFrom, kFrom.addSeconds(24 * kHour), 240);
    EXPECT_FALSE(plot.recordAt(90));
    // Columns run from 0 to 239; one step outside at either end gives no record.
    EXPECT_FALSE(plot.recordAt(-1));
    EXPECT_FALSE(plot.recordAt(240));
    // A column covers six minutes, so column 40 is 04:00 to 04:06. The record named lies at 04:05,
    // where -5 + 4.09 rounds to -0.9.
    const auto r = plot.recordAt(40);
    ASSERT_TRUE(r);
    EXPECT_EQ(recordText(*r).toStdString(), "-0.9 °C 18.12.2026 в 04:05");
    const auto h = plot.recordAt(200);
    ASSERT_TRUE(h);
    EXPECT_EQ(recordText(*h).toStdString(), std::string("в среднем -1.0 °C (от -2.0 до 0.0), 18.12.2026 в 20:00–21:00"));
    // The high is timed at the first reading stored as 3.0: at 07:57:00 the value is 2.95, which
    // rounds up. The later readings with the same stored value, the one at 10:00 among them, do
    // not move the time.
    EXPECT_EQ(todayText(lowHigh(rs, kFrom)).toStdString(), std::string("Сегодня: от -5.0 °C (00:00) до +3.0 °C (07:57)"));
    EXPECT_EQ(todayText(std::nullopt).toStdString(), std::string("Сегодня показаний нет"));
}

TEST(HistoryWindow, ShowsTheSpansAndSaysWhenTheFileIsNotAHistory) {
    test::TempDir dir;
    const std::string path = dir.file("history.bin");
    const DateTime now = DateTime::systemNow();
    std::vector<Record> rs;
    // 200 readings 20 seconds apart, from 4000 seconds to 20 seconds ago, placed by the real clock
    // because the window is not given a time of its own.
    for (int i = 0; i < 200; ++i) rs.push_back(*readingRecord(i % 10, now.addSeconds(-4000 + i * 20)));
    test::writeFile(path, fileBytes(rs));
    HistoryWindow w(path);
    w.show();
    auto* today = w.findChild<QLabel*>("lblToday");
    auto* problem = w.findChild<QLabel*>("lblProblem");
    auto* pointer = w.findChild<QLabel*>("lblPointer");
    ASSERT_TRUE(today && problem && pointer);
    // Up to 01:06:40 the first readings still belong to yesterday, and the day's high might not be
    // 9, so the check is left out then.
    if (history::startOfDay(now) <= now.addSeconds(-4000)) EXPECT_TRUE(today->text().contains(QString::fromUtf8("до +9.0 °C")));
    ASSERT_TRUE(w.plotView()->plot());
    EXPECT_FALSE(w.plotView()->plot()->empty());
    w.findChild<QPushButton*>("cmdYear")->click();
    EXPECT_EQ(w.span(), Span::Year);
    // The pointer over the newest readings (the right end of the plot).
    PlotView* view = w.plotView();
    const QPointF where(view->width() - 1, view->height() / 2.0);
    // The event is made by hand and sent straight to the view, so the test does not depend on
    // where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, where, view->mapToGlobal(where), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_TRUE(pointer->text().contains(QString::fromUtf8("°C"))) << pointer->text().toStdString();

    for (const std::string& odd : {std::string("text"), std::string("folder"), std::string("fifo")}) {
        const std::string p = dir.file(odd);
        if (odd == "text") test::writeFile(p, "not a history at all\n");
        if (odd == "folder") mkdir(p.c_str(), 0700);
        // Nothing writes to this pipe, so a window that waited for data while loading would hang
        // here.
        if (odd == "fifo") mkfifo(p.c_str(), 0600);
        HistoryWindow bad(p);
        EXPECT_FALSE(problem->isHidden() && bad.findChild<QLabel*>("lblProblem")->isHidden()) << odd;
        // The plot is dereferenced without a check: even an unusable file must leave a plot in
        // place, one without records.
        EXPECT_TRUE(bad.plotView()->plot()->empty()) << odd;
    }
}
