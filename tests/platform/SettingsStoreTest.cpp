// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/SettingsStore.h"

#include "platform/stores/Files.h"
#include "platform/stores/RecordFile.h"
#include "platform/stores/Registry.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cv::platform;
using cv::test::oddFileName;
using cv::test::ScopedConfigHome;

TEST(SettingsStore, ValuesAreKeptPerApplicationSectionAndKey) {
    ScopedConfigHome home;
    EXPECT_FALSE(settingsRead("Calorvane", "Options", "scX").has_value());
    ASSERT_TRUE(settingsWrite("Calorvane", "Options", "scX", "150"));
    ASSERT_TRUE(settingsWrite("Calorvane", "Other", "scX", "7"));
    ASSERT_TRUE(settingsWrite("Another", "Options", "scX", "8"));
    EXPECT_EQ(settingsRead("Calorvane", "Options", "scX"), "150");
    EXPECT_EQ(settingsRead("calorvane", "OPTIONS", "SCX"), "150");
    EXPECT_EQ(settingsRead("Calorvane", "Other", "scX"), "7");
    ASSERT_TRUE(settingsWrite("Calorvane", "Options", "SCX", "200"));
    EXPECT_EQ(settingsRead("Calorvane", "Options", "scX"), "200");
    EXPECT_EQ(settingsStorePath(), home.path() + "/Calorvane/settings.store");
}

TEST(SettingsStore, DeletingRemovesOnlyThatKey) {
    ScopedConfigHome home;
    settingsWrite("Calorvane", "Options", "Prov", "1");
    settingsWrite("Calorvane", "Options", "Show", "True");
    EXPECT_TRUE(settingsDelete("Calorvane", "Options", "prov"));
    EXPECT_FALSE(settingsRead("Calorvane", "Options", "Prov").has_value());
    EXPECT_EQ(settingsRead("Calorvane", "Options", "Show"), "True");
    EXPECT_FALSE(settingsDelete("Calorvane", "Options", "Prov"));
}

TEST(SettingsStore, AnyTextRoundTrips) {
    ScopedConfigHome home;
    const std::string texts[] = {"",
                                 "a|b",
                                 "line1\r\nline2",
                                 "tab\tand\\back",
                                 "Коррекция °C",
                                 "日本 😀",
                                 std::string("nul\0inside", 10),
                                 "# not a comment",
                                 "  spaced  "};
    int i = 0;
    for (const auto& t : texts)
        ASSERT_TRUE(settingsWrite("Calorvane", "Options", "k" + std::to_string(i++), t));
    i = 0;
    for (const auto& t : texts)
        EXPECT_EQ(settingsRead("Calorvane", "Options", "k" + std::to_string(i++)), t);
}

TEST(SettingsStore, ADamagedOrTruncatedStoreReadsAsAbsentKeysAndStaysUsable) {
    ScopedConfigHome home;
    settingsWrite("Calorvane", "Options", "scX", "150");
    settingsWrite("Calorvane", "Options", "scY", "120");
    const std::string intact = cv::test::readFile(settingsStorePath());
    struct Case {
        const char* name;
        std::string bytes;
        bool scXPresent;
    };
    const Case cases[] = {
        {"truncated in the middle", intact.substr(0, intact.size() / 2), false},
        {"truncated by one byte", intact.substr(0, intact.size() - 1), true},
        {"random bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
        {"zeros", std::string(4096, '\0'), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        cv::test::writeFile(settingsStorePath(), c.bytes);
        EXPECT_EQ(settingsRead("Calorvane", "Options", "scX").has_value(), c.scXPresent) << c.name;
        EXPECT_FALSE(settingsRead("Calorvane", "Options", "scY").has_value()) << c.name;
        // Writing over a damaged store works and leaves a clean store.
        ASSERT_TRUE(settingsWrite("Calorvane", "Options", "scY", "90")) << c.name;
        EXPECT_EQ(settingsRead("Calorvane", "Options", "scY"), "90") << c.name;
    }
}

TEST(SettingsStore, AStoreThatIsThereButDoesNotReadIsNeverReplaced) {
    for (const cv::test::OddFile kind : cv::test::oddFileKinds()) {
        ScopedConfigHome home;
        const std::string path = settingsStorePath();
        cv::test::makeOddFile(path, kind);
        const std::string before = cv::test::describePath(path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(settingsRead("Calorvane", "Options", "scX").has_value()) << oddFileName(kind);
        EXPECT_FALSE(settingsWrite("Calorvane", "Options", "scX", "150")) << oddFileName(kind);
        EXPECT_FALSE(settingsWrite("Calorvane", "Options", "scY", "90")) << oddFileName(kind);
        const std::string said = testing::internal::GetCapturedStderr();
        // The run goes on with what it saved, in memory only.
        EXPECT_EQ(settingsRead("Calorvane", "Options", "scX"), "150") << oddFileName(kind);
        EXPECT_EQ(cv::test::describePath(path), before) << oddFileName(kind);
        size_t lines = 0;
        for (size_t at = said.find("are not saved"); at != std::string::npos; at = said.find("are not saved", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << oddFileName(kind) << ": " << said;
    }
}

TEST(SettingsStore, ReadsComeFromOneParseWhileTheFileStaysTheSame) {
    ScopedConfigHome home;
    settingsWrite("Calorvane", "Options", "scX", "150");
    const std::string intact = cv::test::readFile(settingsStorePath());
    cv::test::writeFile(settingsStorePath(), intact); // as another program would write it
    cv::test::waitUntilFileSettles(settingsStorePath());
    const uint64_t before = filesRead();
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(settingsRead("Calorvane", "Options", "scX"), "150");
    EXPECT_EQ(filesRead() - before, 1u);

    // Every change of the file is seen by the next read, also one made in
    // place, of the same size, in the same clock tick as the read before.
    settingsWrite("Calorvane", "Options", "scX", "250");
    const std::string second = cv::test::readFile(settingsStorePath());
    for (int i = 0; i < 20; ++i) {
        cv::test::writeFile(settingsStorePath(), intact);
        EXPECT_EQ(settingsRead("Calorvane", "Options", "scX"), "150");
        cv::test::writeFile(settingsStorePath(), second);
        EXPECT_EQ(settingsRead("Calorvane", "Options", "scX"), "250");
    }
}

// A config folder that is a link into a folder another user owns and anyone
// may write: that user's stores are neither read nor rewritten. The run goes
// on with the defaults and what it saves lasts in memory, as for a store that
// does not read, and stderr says why once.
TEST(SettingsStore, AConfigFolderOfAnotherUserIsNeitherReadNorWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "making a folder of another user's needs root";
    ScopedConfigHome home;
    const std::string theirs = home.path() + "/theirs";
    ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
    {
        // Their store, with a value of theirs, written as a store is.
        ScopedConfigHome other;
        ASSERT_TRUE(settingsWrite("Calorvane", "Options", "scX", "333"));
        cv::test::writeFile(theirs + "/settings.store", cv::test::readFile(settingsStorePath()));
    }
    ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((theirs + "/settings.store").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink(theirs.c_str(), (home.path() + "/Calorvane").c_str()), 0);
    const std::string before = cv::test::describePath(theirs + "/settings.store");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(settingsRead("Calorvane", "Options", "scX").has_value()) << "their value is not read";
    EXPECT_FALSE(settingsWrite("Calorvane", "Options", "scX", "150"));
    EXPECT_FALSE(settingsWrite("Calorvane", "Options", "scY", "90"));
    EXPECT_EQ(settingsRead("Calorvane", "Options", "scX"), "150") << "kept in memory for the run";
    EXPECT_FALSE(registrySetValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper",
                                  RegValue{RegType::String, "4,5", 3}));
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(cv::test::describePath(theirs + "/settings.store"), before);
    EXPECT_FALSE(fileExists(theirs + "/registry.store"));
    EXPECT_NE(said.find("belongs to another user (uid 65534)"), std::string::npos) << said;
    size_t lines = 0;
    for (size_t at = said.find("settings.store are not saved"); at != std::string::npos;
         at = said.find("settings.store are not saved", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << said;
}

// Saves made in a batch are read back at once and reach the file in one
// rewrite when the batch ends; an inner batch leaves the writing to the outer.
TEST(SettingsStore, SavesInABatchAreWrittenInOneRewrite) {
    ScopedConfigHome home;
    ASSERT_TRUE(settingsWrite("Calorvane", "Options", "Keep", "old"));
    const uint64_t before = filesWritten();
    {
        SettingsBatch batch;
        {
            SettingsBatch inner;
            EXPECT_TRUE(settingsWrite("Calorvane", "Options", "scX", "150"));
        }
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(settingsWrite("Calorvane", "Options", "Key" + std::to_string(i), std::to_string(i)));
        EXPECT_TRUE(settingsDelete("Calorvane", "Options", "Keep"));
        EXPECT_EQ(settingsRead("Calorvane", "Options", "Key7"), "7");
        EXPECT_FALSE(settingsRead("Calorvane", "Options", "Keep").has_value());
        EXPECT_EQ(filesWritten(), before) << "nothing is written before the batch ends";
        EXPECT_TRUE(batch.commit());
    }
    EXPECT_EQ(filesWritten() - before, 1u);
    const auto file = cv::platform::parseRecordFile(cv::test::readFile(settingsStorePath()));
    EXPECT_FALSE(file.damaged);
    ASSERT_EQ(file.records.size(), 9u);
    EXPECT_EQ(file.records[0], (Record{"Calorvane", "Options", "scX", "150"}));
    EXPECT_EQ(file.records[8], (Record{"Calorvane", "Options", "Key7", "7"}));
}

// A store of many blocks: every line reads, also those across the blocks it
// is read in, a damaged line costs only itself, and many changes later (the
// text of the records compacted on the way) the file holds exactly the values.
TEST(SettingsStore, AStoreOfManyBlocksReadsWholeAndStaysRightThroughManyChanges) {
    ScopedConfigHome home;
    std::vector<Record> records;
    const auto value = [](int i) { return std::string(static_cast<size_t>(100 + i % 61), 'v'); };
    for (int i = 0; i < 15000; ++i)
        records.push_back({"Other", "S", "K" + std::to_string(i), value(i)});
    std::string bytes = formatRecordFile("Calorvane settings 1", records);
    ASSERT_GT(bytes.size(), 2u << 20);
    const size_t damagedAt = bytes.find("\tK10000\t");
    bytes[damagedAt + 3] = '9'; // K10000 now reads "K19000" against its CRC: that line alone is lost
    cv::test::writeFile(settingsStorePath(), bytes);

    testing::internal::CaptureStderr();
    for (int i : {0, 1, 7000, 9999, 10001, 13333, 14999})
        EXPECT_EQ(settingsRead("Other", "S", "K" + std::to_string(i)), value(i)) << i;
    EXPECT_FALSE(settingsRead("Other", "S", "K10000").has_value());
    EXPECT_FALSE(settingsRead("Other", "S", "K19000").has_value());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cv::test::readFile(settingsStorePath() + ".damaged"), bytes);

    {
        // In memory until the batch ends: enough changes for the text of the
        // records to be compacted, with one rewrite.
        SettingsBatch batch;
        for (int round = 0; round < 300; ++round)
            ASSERT_TRUE(
                settingsWrite("Other", "S", "K" + std::to_string(round % 7), std::string(10000, 'a' + round % 26)));
        EXPECT_EQ(settingsRead("Other", "S", "K3"), std::string(10000, 'a' + 297 % 26));
    }
    const auto file = parseRecordFile(cv::test::readFile(settingsStorePath()));
    EXPECT_FALSE(file.damaged);
    ASSERT_EQ(file.records.size(), 14999u);
    EXPECT_EQ(file.records[3], (Record{"Other", "S", "K3", std::string(10000, 'a' + 297 % 26)}));
    EXPECT_EQ(file.records[14998], (Record{"Other", "S", "K14999", value(14999)}));
}
