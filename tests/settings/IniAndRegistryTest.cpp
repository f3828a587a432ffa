// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/INI_Class.h"
#include "settings/mReg.h"

#include "base/Cp1251.h"
#include "platform/stores/Registry.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace cv;

// Checks that text written to an INI file or a registry value reads back the same, and what a
// caller gets when there is nothing to read. An INI read returns the fallback passed as its last
// argument, whereas RegGetString returns a flag and fills an output string, which mostly keeps its
// old content on failure. INI tests work in a temporary folder and registry tests in a
// configuration home of their own, so no test sees another's values.
TEST(INI_Class, ReadsWithTheFileThirdAndWritesWithTheFileLast) {
    test::TempDir dir;
    const std::string ini = dir.file("Calorvane.ini");
    INI_Class reader;
    EXPECT_EQ(reader.ReadINIKey("General", "Selected", ini, "none"), "none");
    ASSERT_TRUE(reader.WriteInIKey("General", "Selected", "Classic\\panel-200.png|Arial", ini));
    EXPECT_EQ(reader.ReadINIKey("General", "Selected", ini, "none"), "Classic\\panel-200.png|Arial");
    ASSERT_TRUE(reader.WriteInIKey("General", "Empty", "", ini));
    // A key that is present but empty reads as empty text; the fallback is for absent keys.
    EXPECT_EQ(reader.ReadINIKey("General", "Empty", ini, "none"), "");
    EXPECT_EQ(reader.ReadINIKey("Other", "Selected", ini, "none"), "none");
}

TEST(INI_Class, ASelectedValueOf300CharactersReadsAsItsFirst254) {
    test::TempDir dir;
    const std::string ini = dir.file("Calorvane.ini");
    std::string selected =
        "Winter\\sun.png|Arial|1|40|16777215|0|0|0|2|-2|140|1644825|2|True|True|True|True|0|";
    while (selected.size() < 300)
        selected += 'x';
    // Written directly, so that the reader alone accounts for any shortening.
    test::writeFile(ini, "[General]\r\nSelected=" + selected + "\r\n");
    const std::string got = INI_Class().ReadINIKey("General", "Selected", ini, "");
    // The last 46 of the 300 characters are dropped without any sign to the caller, who gets
    // neither the fallback nor an error.
    EXPECT_EQ(got, selected.substr(0, 254));
}

namespace {

const std::string kCache = "Software\\CtlTemper";

class Registry : public ::testing::Test {
protected:
    test::ScopedConfigHome home;
};

} // namespace

TEST_F(Registry, AStringValueRoundTripsWithItsLengthInCharacters) {
    ASSERT_TRUE(RegSetString(RegRoot::CurrentUser, kCache, "Time", "24.10.2012 18:33:00"));
    std::string out = "old";
    EXPECT_TRUE(RegGetString(RegRoot::CurrentUser, kCache, "Time", out));
    EXPECT_EQ(out, "24.10.2012 18:33:00");
    ASSERT_TRUE(RegSetString(RegRoot::CurrentUser, kCache, "Name", "Привет"));
    // The word has six letters but takes twelve bytes in UTF-8, so a size of 6 shows that
    // characters are counted.
    EXPECT_EQ(platform::registryQueryValue(RegRoot::CurrentUser, kCache, "Name")->size, 6u);
    EXPECT_TRUE(RegGetString(RegRoot::CurrentUser, kCache, "Name", out));
    EXPECT_EQ(out, "Привет");
}

TEST_F(Registry, GetStringResultsFollowTheValueFound) {
    // The explicit length keeps the zero bytes; built from a plain C string, the data would end at
    // the first of them.
    platform::registrySetValue(RegRoot::CurrentUser, kCache, "Number",
                               {platform::RegType::DWord, std::string("\x05\0\0\0", 4), 4});
    // The recorded size contradicts the data on purpose: the size of 0 decides, and "abc" is not
    // returned.
    platform::registrySetValue(RegRoot::CurrentUser, kCache, "Sized0", {platform::RegType::String, "abc", 0});
    RegSetString(RegRoot::CurrentUser, kCache, "Blank", "");
    struct Case {
        const char* what;
        RegRoot root;
        std::string key;
        const char* value;
        bool result;
        const char* out;
    };
    // A value of another type counts as found but clears the output. In all the other cases the
    // result is false and the output is left alone, so a stored empty text cannot be told from an
    // absent value.
    const Case cases[] = {
        {"non-string value", RegRoot::CurrentUser, kCache, "Number", true, ""},
        {"absent value", RegRoot::CurrentUser, kCache, "Temper", false, "untouched"},
        {"absent key", RegRoot::CurrentUser, "Software\\Nobody", "Temper", false, "untouched"},
        {"other root", RegRoot::LocalMachine, kCache, "Number", false, "untouched"},
        {"stored size zero", RegRoot::CurrentUser, kCache, "Sized0", false, "untouched"},
        {"empty text", RegRoot::CurrentUser, kCache, "Blank", false, "untouched"},
    };
    for (const auto& c : cases) {
        // Set afresh for each case, so that "untouched" cannot be left over from an earlier one.
        std::string out = "untouched";
        EXPECT_EQ(RegGetString(c.root, c.key, c.value, out), c.result) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST_F(Registry, ReadingNeverCreatesTheKey) {
    std::string out;
    EXPECT_FALSE(RegGetString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                              "Calorvane", out));
    // Looks at a parent of the key that was read, so a partly created path would be noticed as
    // well.
    EXPECT_FALSE(platform::registryKeyExists(RegRoot::LocalMachine, "SOFTWARE\\Microsoft"));
}

TEST_F(Registry, DeletingAValueReportsWhetherItWasThere) {
    const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // Deleting where the key does not exist yet is an ordinary false, not an error.
    EXPECT_FALSE(RegDelValue(RegRoot::LocalMachine, run, "Calorvane"));
    ASSERT_TRUE(RegSetString(RegRoot::LocalMachine, run, "Calorvane", "\"/opt/calorvane/calorvane\""));
    EXPECT_TRUE(RegDelValue(RegRoot::LocalMachine, run, "Calorvane"));
    EXPECT_FALSE(RegDelValue(RegRoot::LocalMachine, run, "Calorvane"));
    // After the delete the read behaves as for a value that never existed, leaving the caller's
    // text in place.
    std::string out = "kept";
    EXPECT_FALSE(RegGetString(RegRoot::LocalMachine, run, "Calorvane", out));
    EXPECT_EQ(out, "kept");
}
