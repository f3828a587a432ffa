// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/Registry.h"
#include "platform/stores/RecordFile.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace cv::platform;
using cv::test::ScopedConfigHome;

namespace {
// Exercises a registry kept in a record file below the config folder: keys, typed values,
// deletion, damaged or unreadable files, and writes done in the background. A ScopedConfigHome
// comes first in each test, because registryStorePath depends on it and the tests must not see
// each other's values. The text helper builds string values whose size is the byte count without a
// terminator, so "6.5" has size 3. Some tests look past the registry functions at the file itself,
// to tell what was stored from what is merely remembered.
RegValue text(const std::string& s) {
    return {RegType::String, s, static_cast<uint32_t>(s.size())};
}
} // namespace

TEST(Registry, SettingAValueCreatesItsKeyPath) {
    ScopedConfigHome home;
    EXPECT_FALSE(registryKeyExists(RegRoot::CurrentUser, "Software\\CtlTemper"));
    ASSERT_TRUE(registrySetValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", text("6.5")));
    EXPECT_TRUE(registryKeyExists(RegRoot::CurrentUser, "Software\\CtlTemper"));
    // A parent key exists as soon as something is stored below it, and key names match without
    // regard to case.
    EXPECT_TRUE(registryKeyExists(RegRoot::CurrentUser, "software"));
    // Leading, doubled and trailing backslashes do not change which key is meant.
    EXPECT_TRUE(registryKeyExists(RegRoot::CurrentUser, "\\SOFTWARE\\\\ctltemper\\"));
    // This is a prefix of the stored path as text, but keys match by whole path parts, so it does
    // not exist.
    EXPECT_FALSE(registryKeyExists(RegRoot::CurrentUser, "Software\\CtlTemp"));
    EXPECT_FALSE(registryKeyExists(RegRoot::LocalMachine, "Software\\CtlTemper"));
    auto v = registryQueryValue(RegRoot::CurrentUser, "software\\ctltemper", "TEMPER");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, RegType::String);
    EXPECT_EQ(v->data, "6.5");
    EXPECT_EQ(v->size, 3u);
    EXPECT_EQ(registryStorePath(), home.path() + "/Calorvane/registry.store");
}

TEST(Registry, ValuesOfEveryTypeKeepTheirTypeDataAndSize) {
    ScopedConfigHome home;
    // The explicit length keeps the zero bytes; built from the bare literal, the string would end
    // after the first byte.
    const RegValue dword{RegType::DWord, std::string("\x01\x00\x00\x00", 4), 4};
    // Tab and line feed also separate fields and lines in the store, so these bytes come back only
    // if they are escaped on the way to the file.
    const RegValue binary{RegType::Binary, std::string("\0\n\t\xFF", 4), 4};
    const RegValue empty{RegType::String, "", 0};
    registrySetValue(RegRoot::LocalMachine, "K", "d", dword);
    registrySetValue(RegRoot::LocalMachine, "K", "b", binary);
    registrySetValue(RegRoot::LocalMachine, "K", "e", empty);
    // An empty name is a valid value name of its own and must not be mistaken for a missing one.
    registrySetValue(RegRoot::LocalMachine, "K", "", text("default value"));
    for (const auto& [name, want] :
         {std::pair{"d", dword}, {"b", binary}, {"e", empty}, {"", text("default value")}}) {
        auto got = registryQueryValue(RegRoot::LocalMachine, "K", name);
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_EQ(got->type, want.type) << name;
        EXPECT_EQ(got->data, want.data) << name;
        EXPECT_EQ(got->size, want.size) << name;
    }
    // Replacing a value keeps one copy of it.
    registrySetValue(RegRoot::LocalMachine, "k", "D", text("now text"));
    EXPECT_EQ(registryQueryValue(RegRoot::LocalMachine, "K", "d")->data, "now text");
}

TEST(Registry, DeletingAValueReportsWhetherItWasThereAndKeepsTheKey) {
    ScopedConfigHome home;
    EXPECT_FALSE(registryDeleteValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper"));
    registrySetValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", text("1"));
    // Here the key exists and the name does not, while the first delete had no key at all; both
    // report false.
    EXPECT_FALSE(registryDeleteValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Time"));
    EXPECT_TRUE(registryDeleteValue(RegRoot::CurrentUser, "Software\\CtlTemper", "temper"));
    EXPECT_FALSE(registryQueryValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper").has_value());
    // The key outlives its last value.
    EXPECT_TRUE(registryKeyExists(RegRoot::CurrentUser, "Software\\CtlTemper"));
    // Creating a key creates its parents too, with no value needed.
    ASSERT_TRUE(registryCreateKey(RegRoot::LocalMachine, "A\\B"));
    EXPECT_TRUE(registryKeyExists(RegRoot::LocalMachine, "A"));
}

TEST(Registry, ADamagedRegistryFileReadsAsAbsentValues) {
    ScopedConfigHome home;
    registrySetValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", text("6.5"));
    const std::string intact = cv::test::readFile(registryStorePath());
    // Removing five bytes takes the line end and part of the last line, so that record no longer
    // reads.
    cv::test::writeFile(registryStorePath(), intact.substr(0, intact.size() - 5));
    EXPECT_FALSE(registryQueryValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper").has_value());
    cv::test::writeFile(registryStorePath(), std::string(100, '\xFF'));
    EXPECT_FALSE(registryKeyExists(RegRoot::CurrentUser, "Software"));
    // Damaged content does not block writing: the file can be read, so it may be replaced. The
    // next test covers the opposite case, where the write is refused.
    EXPECT_TRUE(registrySetValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", text("7")));
    EXPECT_EQ(registryQueryValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper")->data, "7");
}

TEST(Registry, ARegistryFileThatIsThereButDoesNotReadIsNeverReplaced) {
    for (const cv::test::OddFile kind : cv::test::oddFileKinds()) {
        ScopedConfigHome home;
        const std::string path = registryStorePath();
        cv::test::makeOddFile(path, kind);
        // Taken before the first call, so the comparison below shows that refused writes left the
        // path as it was.
        const std::string before = cv::test::describePath(path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(registrySetValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper", text("6.5")))
            << cv::test::oddFileName(kind);
        EXPECT_FALSE(registryDeleteValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper"))
            << cv::test::oddFileName(kind);
        // Capturing ends before the remaining checks, and the text is kept so that a failure can
        // print it.
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(registryQueryValue(RegRoot::CurrentUser, "Software\\CtlTemper", "Temper").has_value());
        EXPECT_EQ(cv::test::describePath(path), before) << cv::test::oddFileName(kind);
        EXPECT_NE(said.find("are not saved"), std::string::npos) << cv::test::oddFileName(kind) << ": " << said;
    }
}

TEST(Registry, ARewriteOnTheBackgroundWriterReadsBackAtOnceAndReachesTheFileInOrder) {
    ScopedConfigHome home;
    const std::string key = "Software\\CtlTemper";
    ASSERT_TRUE(registrySetValue(RegRoot::CurrentUser, key, "TCorrect", text("1,5")));
    // Reads the file directly, because registryQueryValue may answer before a background write has
    // landed. A value record has seven fields, with "V" first, the name at index 3 and the data at
    // index 6.
    auto fileValue = [&](const std::string& name) -> std::string {
        const auto bytes = readWholeFile(registryStorePath());
        if (!bytes) return "<no file>";
        // The loop binds to a member of the temporary parse result, which keeps the whole result
        // alive until the loop ends.
        for (const auto& r : parseRecordFile(*bytes).records)
            if (r.size() == 7 && r[0] == "V" && r[3] == name) return r[6];
        return "<absent>";
    };
    // A run of readings, each read back at once; a setting written between
    // them waits for the reading before it, so nothing is lost or reordered.
    for (int i = 1; i <= 50; ++i) {
        ASSERT_TRUE(registrySetValues(RegRoot::CurrentUser, key,
                                      {{"Temper", text(std::to_string(i))}, {"Time", text("t" + std::to_string(i))}},
                                      Durability::OldOrNew));
        const auto v = registryQueryValue(RegRoot::CurrentUser, key, "Temper");
        ASSERT_TRUE(v) << i;
        ASSERT_EQ(v->data, std::to_string(i));
        // Written halfway, with readings before and after it. If a later rewrite started from
        // older content, TCorrect would fall back to "1,5" in the file.
        if (i == 25) {
            ASSERT_TRUE(registrySetValue(RegRoot::CurrentUser, key, "TCorrect", text("-2")));
        }
    }
    // Needed before looking at the file, since the last readings may not have been written yet.
    registryFlush();
    EXPECT_EQ(fileValue("Temper"), "50");
    EXPECT_EQ(fileValue("Time"), "t50");
    EXPECT_EQ(fileValue("TCorrect"), "-2");
    EXPECT_EQ(registryQueryValue(RegRoot::CurrentUser, key, "TCorrect")->data, "-2");

    // Another program's rewrite after the background write is seen, as
    // after any write.
    auto content = parseRecordFile(*readWholeFile(registryStorePath()));
    for (auto& r : content.records)
        if (r.size() == 7 && r[3] == "Temper") r[6] = "outside";
    // Goes around the registry functions as another program would. Formatting the records again
    // gives the changed one a matching checksum, so it is read as valid rather than dropped as
    // damaged.
    ASSERT_TRUE(writeFileAtomically(registryStorePath(), formatRecordFile("Calorvane registry 1", content.records)));
    EXPECT_EQ(registryQueryValue(RegRoot::CurrentUser, key, "Temper")->data, "outside");
}
