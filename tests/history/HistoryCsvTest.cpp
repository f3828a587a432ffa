// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryCsv.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace cv;
using namespace cv::history;

// A text is refused for two kinds of reason: its shape (an hour without minutes, a one-digit
// second, anything after the seconds) or a value that does not exist, such as 30 February or hour
// 25.
TEST(HistoryCsv, SinceDatesAreReadOrRefused) {
    const struct {
        const char* text;
        std::optional<DateTime> want;
    } cases[] = {
        {"2026-12-18", DateTime::fromCivil(2026, 12, 18)},
        {"2026-12-18T07:05", DateTime::fromCivil(2026, 12, 18, 7, 5)},
        {"2026-12-18 07:05:09", DateTime::fromCivil(2026, 12, 18, 7, 5, 9)},
        {"2026-02-30", std::nullopt}, {"2026-12-18T25:00", std::nullopt}, {"18.12.2026", std::nullopt},
        {"2026-12-18T07", std::nullopt}, {"2026-12-18T07:05:0", std::nullopt}, {"", std::nullopt},
        {"2026-12-1x", std::nullopt},  {"2026-12-18T07:05:09Z", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSinceDate(c.text), c.want) << c.text;
}

TEST(HistoryCsv, TheCommandPrintsReadingsAndHoursInTimeOrderFromTheGivenDate) {
    const DateTime day = DateTime::fromCivil(2026, 12, 18);
    // Temperatures in a record are whole tenths of a degree: -25, -3 and 5 are the hour's minimum,
    // mean and maximum, and print as -2.5, -0.3 and 0.5. The columns put the mean first. A single
    // reading has no range, so its last two columns stay empty.
    std::vector<Record> rs = {
        Record{Record::Kind::Hour, 180, DateTime::fromCivil(2026, 12, 1, 10), -25, -3, 5},
        *readingRecord(-0.5, day.addSeconds(3600)),
        *readingRecord(6.0, day.addSeconds(7200)),
    };
    test::writeFile(historyPath(), fileBytes(rs));
    auto run = [](std::vector<const char*> args, std::string& out) {
        // The arguments come by value, so putting the program's name in front, where argv has it,
        // leaves the caller's list alone.
        args.insert(args.begin(), "calorvane");
        testing::internal::CaptureStdout();
        const auto status = runCsvIfAsked(static_cast<int>(args.size()), const_cast<char**>(args.data()));
        // The capture is ended on every run, whatever the status, so out holds the output of the
        // latest run only.
        out = testing::internal::GetCapturedStdout();
        return status;
    };
    std::string out;
    EXPECT_EQ(run({"--history", "csv"}, out), 0);
    EXPECT_EQ(out, "time,temperature,min,max\n"
                   "2026-12-01T10:00:00,-0.3,-2.5,0.5\n"
                   "2026-12-18T01:00:00,-0.5,,\n"
                   "2026-12-18T02:00:00,6.0,,\n");
    // The limit of 01:30 drops the reading at 01:00 and the hour from 1 December, and keeps the
    // one at 02:00.
    EXPECT_EQ(run({"--history", "csv", "--since", "2026-12-18T01:30"}, out), 0);
    EXPECT_EQ(out, "time,temperature,min,max\n2026-12-18T02:00:00,6.0,,\n");
    // A date that cannot be read and an option that is not known both end with status 2, and
    // nothing goes to standard output, so a script never takes an error for data.
    EXPECT_EQ(run({"--history", "csv", "--since", "yesterday"}, out), 2);
    EXPECT_EQ(run({"--history", "csv", "--until", "2026-12-18"}, out), 2);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(run({"--bar", "json"}, out));
    std::remove(historyPath().c_str());
    // With the file gone the history counts as empty: the header is still printed and the status
    // is 0.
    EXPECT_EQ(run({"--history", "csv"}, out), 0);
    EXPECT_EQ(out, "time,temperature,min,max\n");
}
