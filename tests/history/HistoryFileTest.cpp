// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cv;
using namespace cv::history;

namespace {

// Checks the history format and its rules, first in memory and then on disk. The in-memory tests
// build records, pass them through encode and decode, parse, or compact, and compare the results
// with records written out by hand. The last two tests put real files in a temporary folder and
// read them back with load and loadSince. Times come from fixed civil dates, and compact is handed
// its "now", so the results do not depend on the clock.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return DateTime::fromCivil(y, mo, d, h, mi, s); }

// Dereferences the optional from readingRecord without a check, so the value and time given here
// must be storable. The test of refused readings calls readingRecord directly for that reason.
Record reading(double c, const DateTime& t) { return *readingRecord(c, t); }

} // namespace

TEST(HistoryFile, RecordsRoundTripAndAnyFlippedBitIsCaught) {
    const Record r = reading(-12.3, at(2026, 12, 18, 20, 42, 7));
    const std::string bytes = encode(r);
    ASSERT_EQ(bytes.size(), kRecordBytes);
    EXPECT_EQ(decode(bytes), r);
    // Flips one bit at a time over the whole record: bit 13, for example, is byte 1 with mask 1 <<
    // 5. Every position must make decode fail, including those in whatever field guards the
    // others.
    for (size_t bit = 0; bit < kRecordBytes * 8; ++bit) {
        std::string bad = bytes;
        bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(decode(bad)) << "bit " << bit;
    }
}

TEST(HistoryFile, ReadingsThatCannotBeStoredAreRefused) {
    // One second before the earliest time accepted below, the start of 2000.
    EXPECT_FALSE(readingRecord(0, at(1999, 12, 31, 23, 59, 59)));
    EXPECT_FALSE(readingRecord(0, DateTime{}));
    EXPECT_FALSE(readingRecord(5000, at(2026, 1, 1)));
    EXPECT_FALSE(readingRecord(std::nan(""), at(2026, 1, 1)));
    EXPECT_TRUE(readingRecord(-89.2, at(2000, 1, 1)));
    // Values are stored in tenths of a degree, so 6.04 becomes 60 and reads back as 6.0.
    EXPECT_DOUBLE_EQ(celsius(reading(6.04, at(2026, 1, 1)).mean), 6.0);
}

TEST(HistoryFile, ParseKeepsEverySoundRecordAroundDamage) {
    const Record a = reading(1, at(2026, 1, 1, 0, 0, 0)), b = reading(2, at(2026, 1, 1, 0, 0, 20)),
                 c = reading(3, at(2026, 1, 1, 0, 0, 40));
    std::string file = fileBytes({a, b, c});
    // The index counts from the start of the file, header included, and has to land inside the
    // second record. Then one record is counted as damaged and c, which follows it, is still
    // found.
    file[kRecordBytes * 2 + 5] ^= 0x40; // b damaged
    // Seven bytes are less than a whole record, so they are reported in tornBytes and do not raise
    // the damaged count.
    file += encode(a).substr(0, 7);    // a torn last record
    const Parsed p = parse(file);
    ASSERT_TRUE(p.headerOk);
    EXPECT_EQ(p.records, (std::vector<Record>{a, c}));
    EXPECT_EQ(p.damaged, 1u);
    EXPECT_EQ(p.tornBytes, 7u);

    EXPECT_FALSE(parse("temperature,time\n1,2\n").headerOk);
    // The first nine bytes of a header are not accepted as one, although a wholly empty file loads
    // as Ok in the last test.
    EXPECT_FALSE(parse(std::string(kHeader).substr(0, 9)).headerOk);
}

TEST(HistoryFile, CompactionKeepsAWeekOfReadingsAndFoldsOlderOnesIntoHours) {
    const DateTime now = at(2026, 12, 18, 12, 30);
    std::vector<Record> in = {
        reading(1.0, at(2026, 12, 1, 10, 5)), reading(3.0, at(2026, 12, 1, 10, 25)),
        reading(-2.0, at(2026, 12, 1, 10, 59, 59)), reading(7.0, at(2026, 12, 1, 11, 0)),
        // an hour already folded by an earlier compaction, and one of its readings left over
        Record{Record::Kind::Hour, 3, at(2026, 11, 30, 9), -10, -5, 0}, reading(10.0, at(2026, 11, 30, 9, 50)),
        // older than ten years: gone
        Record{Record::Kind::Hour, 180, at(2016, 12, 1, 9), 0, 0, 0}, reading(4.0, at(2016, 12, 17, 13)),
        // a week old or less: kept as it is, once per time
        reading(5.0, at(2026, 12, 18, 12, 0)), reading(5.5, at(2026, 12, 12, 11, 0)),
        reading(5.0, at(2026, 12, 18, 12, 0)),
    };
    const std::vector<Record> out = compact(in, now);
    // The old hour and its late reading merge by weight: (3 * -5 + 100) / 4 = 21.25, stored as 21,
    // with low -10 and high 100. The three readings after 10:00 give (10 + 30 - 20) / 3 = 6.67,
    // stored as 7. The reading of 17 December 2016 at 13:00 is still kept, as an hour, though it
    // lies 23.5 hours beyond ten calendar years.
    const std::vector<Record> want = {
        Record{Record::Kind::Hour, 1, at(2016, 12, 17, 13), 40, 40, 40},
        Record{Record::Kind::Hour, 4, at(2026, 11, 30, 9), -10, 21, 100},
        Record{Record::Kind::Hour, 3, at(2026, 12, 1, 10), -20, 7, 30},
        Record{Record::Kind::Hour, 1, at(2026, 12, 1, 11), 70, 70, 70},
        reading(5.5, at(2026, 12, 12, 11, 0)),
        reading(5.0, at(2026, 12, 18, 12, 0)),
    };
    ASSERT_EQ(out.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(out[i], want[i]) << i;
    // Compacting again changes nothing.
    EXPECT_EQ(compact(out, now), out);
}

TEST(HistoryFile, TenFullYearsStayUnderTheBoundEvenWithAOneSecondPoll) {
    const DateTime now = at(2026, 12, 18, 12);
    std::vector<Record> in;
    // Ten years of hours, then a week of readings every second.
    for (int64_t s = now.serialSeconds() - kHourKeepSeconds; s < now.serialSeconds() - kRawKeepSeconds; s += 3600)
        in.push_back(Record{Record::Kind::Hour, 180, DateTime::fromSerialSeconds(s), -50, 0, 50});
    // One reading a second for the whole week gives more than kMaxRawRecords, so compact also has
    // to fold the older part of a week it would otherwise leave alone.
    for (int64_t s = now.serialSeconds() - kRawKeepSeconds; s < now.serialSeconds(); s += 1)
        in.push_back(reading(static_cast<double>(s % 400) / 10, DateTime::fromSerialSeconds(s)));
    const std::vector<Record> out = compact(in, now);
    const std::string bytes = fileBytes(out);
    EXPECT_LT(bytes.size(), size_t{4} << 20);
    // Each folded reading is still counted.
    int64_t counted = 0;
    // Sums the hours that start inside the last week, which can only have come from the readings
    // above. Now is a full hour, so no folded hour straddles the start of the week.
    for (const Record& r : out) counted += r.kind == Record::Kind::Hour && r.time >= now.addSeconds(-kRawKeepSeconds) ? r.count : 0;
    size_t raw = 0;
    for (const Record& r : out) raw += r.kind == Record::Kind::Reading;
    EXPECT_LE(raw, kMaxRawRecords);
    // Folding goes by whole hours, and an hour here holds 3600 readings, so the raw part may fall
    // short of the limit by less than that.
    EXPECT_GT(raw, kMaxRawRecords - 3600);
    EXPECT_EQ(counted + static_cast<int64_t>(raw), kRawKeepSeconds);
}

TEST(HistoryFile, TheDaysLowAndHighComeFromTheEndOfTheFile) {
    test::TempDir dir;
    const std::string path = dir.file("history.bin");
    std::vector<Record> rs;
    rs.push_back(Record{Record::Kind::Hour, 3, at(2025, 1, 1, 5), -300, -250, -200});
    // 10000 readings 8 seconds apart end at 22:13:12 on the 17th, so none of them belongs to the
    // day asked for. Their values, 0 to 6, and the -30.0 of the old hour must not reach the
    // result.
    for (int i = 0; i < 10000; ++i) rs.push_back(reading(i % 7, at(2026, 12, 17).addSeconds(i * 8)));
    rs.push_back(reading(-4.5, at(2026, 12, 18, 3, 10)));
    // The same low an hour later: the earlier time is the one expected below.
    rs.push_back(reading(-4.5, at(2026, 12, 18, 4, 10)));
    // 9.25 is stored as 93 tenths, hence the 9.3 below.
    rs.push_back(reading(9.25, at(2026, 12, 18, 14, 0)));
    test::writeFile(path, fileBytes(rs));
    const DateTime midnight = startOfDay(at(2026, 12, 18, 20, 0));
    const auto today = loadSince(path, midnight);
    for (const Record& r : today) EXPECT_GE(r.time, midnight);
    const auto lh = lowHigh(today, midnight);
    ASSERT_TRUE(lh);
    EXPECT_DOUBLE_EQ(lh->min, -4.5);
    EXPECT_EQ(lh->minTime, at(2026, 12, 18, 3, 10));
    EXPECT_DOUBLE_EQ(lh->max, 9.3);
    EXPECT_EQ(lh->maxTime, at(2026, 12, 18, 14, 0));
    EXPECT_FALSE(lowHigh(loadSince(path, at(2026, 12, 19)), at(2026, 12, 19)));
}

TEST(HistoryFile, OddFilesReadAsNoHistoryWithoutBlocking) {
    test::TempDir dir;
    const std::string fifo = dir.file("fifo"), folder = dir.file("folder"), huge = dir.file("huge"),
                      text = dir.file("text"), empty = dir.file("empty");
    // A plain open for reading would wait here for a writer that does not come, so a reader that
    // blocks would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
    // Sets the length one byte past the limit without writing any data, so the file takes almost
    // no space.
    ASSERT_EQ(ftruncate(fd, kMaxHistoryBytes + 1), 0);
    ::close(fd);
    test::writeFile(text, "not a history\n");
    test::writeFile(empty, "");
    const struct {
        std::string path;
        LoadStatus status;
    } cases[] = {{fifo, LoadStatus::NotRegular},   {folder, LoadStatus::NotRegular},
                 {huge, LoadStatus::TooLarge},      {text, LoadStatus::NotHistory},
                 {dir.file("none"), LoadStatus::Absent}, {empty, LoadStatus::Ok}};
    for (const auto& c : cases) {
        const Loaded l = load(c.path);
        EXPECT_EQ(l.status, c.status) << c.path;
        EXPECT_TRUE(l.parsed.records.empty()) << c.path;
        // loadSince reports no status, so all these cases look alike to its caller: an empty list.
        EXPECT_TRUE(loadSince(c.path, at(2000, 1, 1)).empty()) << c.path;
    }
}
