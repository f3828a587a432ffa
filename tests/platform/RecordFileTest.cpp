// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/RecordFile.h"

#include "platform/stores/Files.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace cv::platform;

// Checks that records survive being turned into checksummed text lines and back, and that damage
// costs only the lines it touches. The tests go from one line in memory (encodeRecord,
// decodeRecord), through whole file contents (parseRecordFile), to a real file in a temporary
// folder (loadRecordFile, saveRecordFile).
TEST(RecordFile, AnyBytesRoundTripThroughARecord) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const Record rec{"", all, "tab\there", "line\nbreak\r\n", "back\\slash\\x41", "Привет 😀"};
    const std::string line = encodeRecord(rec);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    auto back = decodeRecord(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, rec);
}

TEST(RecordFile, DamagedLinesAreSkippedAndTheRestStillReads) {
    const std::string good1 = encodeRecord({"a", "1"});
    const std::string good2 = encodeRecord({"b", "2"});
    std::string flipped = encodeRecord({"c", "3"});
    // The checksum was computed over the old first byte, so the line keeps its shape but no longer
    // matches.
    flipped[0] = 'x';
    struct Case {
        const char* name;
        std::string bytes;
        size_t records;
        bool damaged;
    };
    // A last line without its line end counts as cut off, even when its checksum is complete. A
    // header line is neither a record nor damage, and a carriage return before the line end is
    // tolerated.
    const Case cases[] = {
        {"intact", "# header\n" + good1 + "\n" + good2 + "\n", 2, false},
        {"empty", "", 0, false},
        {"one changed byte", good1 + "\n" + flipped + "\n" + good2 + "\n", 2, true},
        {"cut inside the last line", good1 + "\n" + good2.substr(0, good2.size() - 3), 1, true},
        {"cut just before the last line end", good1 + "\n" + good2, 1, true},
        {"no checksum", "a\t1\n" + good2 + "\n", 1, true},
        {"bad escape", "a\\q\t00000000\n", 0, true},
        {"binary garbage", std::string("\0\xFF\x01\t\t\n\n\x80zz", 11), 0, true},
        {"windows line ends", good1 + "\r\n" + good2 + "\r\n", 2, false},
    };
    for (const auto& c : cases) {
        const RecordFileContent content = parseRecordFile(c.bytes);
        EXPECT_EQ(content.records.size(), c.records) << c.name;
        EXPECT_EQ(content.damaged, c.damaged) << c.name;
    }
}

TEST(RecordFile, ADamagedFileIsKeptBesideTheStore) {
    cv::test::TempDir dir;
    const std::string path = dir.file("store");
    const std::string bytes = encodeRecord({"a", "1"}) + "\nnot a record\n";
    cv::test::writeFile(path, bytes);
    const RecordFileContent content = loadRecordFile(path);
    EXPECT_EQ(content.records.size(), 1u);
    EXPECT_EQ(cv::test::readFile(path + ".damaged"), bytes);
    ASSERT_TRUE(saveRecordFile(path, "test", content.records));
    EXPECT_FALSE(loadRecordFile(path).damaged);
    // Neither the save nor the clean load after it may overwrite the copy of the damaged bytes.
    EXPECT_EQ(cv::test::readFile(path + ".damaged"), bytes);
}
