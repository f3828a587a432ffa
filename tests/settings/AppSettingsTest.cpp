// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/AppSettings.h"

#include "base/NumberText.h"
#include "platform/stores/SettingsStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <set>

using namespace cv;

namespace {

// Exercises the option store by saving text under a key name and reading it back as text, number
// or boolean, so each conversion rule shows against the raw stored form. The fixture gives every
// test its own configuration home, so a key that the test has not saved reads as its default. An
// OptKey carries a name and a default text; where that default is null, the caller passes one with
// the read. The decimal separator is shared by the whole process and affects how numbers are
// written and read, so it is set to a point around each test.
class AppSettings : public ::testing::Test {
protected:
    void SetUp() override { setDecimalSeparator('.'); }
    // Runs even when an assertion ends the test early, so a comma set by one test cannot reach the
    // next.
    void TearDown() override { setDecimalSeparator('.'); }
    test::ScopedConfigHome home;
};

} // namespace

TEST_F(AppSettings, ValuesLiveUnderCalorvaneOptions) {
    EXPECT_EQ(GetOpt("scX", "100"), "100");
    ASSERT_TRUE(SaveOpt("scX", "150"));
    EXPECT_EQ(GetOpt("scX", "100"), "150");
    // Reads beneath GetOpt to pin the place of storage, which existing users' settings depend on:
    // application, section, then the key as given.
    EXPECT_EQ(platform::settingsRead("Calorvane", "Options", "scX"), "150");
    EXPECT_TRUE(DelOpt("scX"));
    EXPECT_EQ(GetOpt("scX", "100"), "100");
    // The value is already gone, so the result tells whether there was something to delete.
    EXPECT_FALSE(DelOpt("scX"));
}

TEST_F(AppSettings, AStoredEmptyTextIsNotTheDefault) {
    SaveOpt("PosMain", "");
    // Presence decides, not content: the caller's "0|0" is used only when the key is absent.
    EXPECT_EQ(GetOpt("PosMain", "0|0"), "");
}

TEST_F(AppSettings, TheKeyTableHoldsEveryKeyWithItsDefault) {
    std::set<std::string> names;
    for (const OptKey* k : opt::kAll)
        names.insert(k->name);
    // The set drops duplicates, so equal sizes prove that no two entries of the table share a
    // name.
    EXPECT_EQ(names.size(), std::size(opt::kAll));
    const std::set<std::string> expected = {
        "scX",        "scY",        "ScaleOn", "Trans",  "TransOn", "ScaleAutoOff", "ScaleSinc",
        "FrmSliderL", "FrmSliderT", "IndShow", "IndPos", "IndSize", "TmprFrmt",     "Prov",
        "ARun",       "VerChk",     "TrTrans", "TrCif",  "TrBold",  "TrCol0",       "TrCol1",
        "TrCol2",     "TrCol3",     "PosMain", "PosOpt", "Show",    "WinTop"};
    EXPECT_EQ(names, expected);
    struct Case {
        const OptKey& key;
        const char* def;
    };
    // Nothing is saved in this test, so GetOpt falls through to the default held in the key
    // itself.
    const Case cases[] = {{opt::scX, "100"},      {opt::scY, "100"},         {opt::ScaleOn, "1"},
                          {opt::Trans, "0"},      {opt::TransOn, "1"},       {opt::ScaleAutoOff, "1"},
                          {opt::IndShow, "1"},    {opt::IndPos, "0"},        {opt::IndSize, "0"},
                          {opt::TmprFrmt, "6"},   {opt::ARun, "0"},          {opt::VerChk, kVersionCheckDefault},
                          {opt::TrTrans, "1"},    {opt::TrCif, "1"},         {opt::TrBold, "0"},
                          {opt::TrCol0, "255"},   {opt::TrCol1, "16776960"}, {opt::TrCol2, "16711680"},
                          {opt::TrCol3, "65535"}, {opt::Show, "True"},       {opt::WinTop, "True"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetOpt(c.key), c.def) << c.key.name;
    // These keys have no default of their own; a typed read of them needs one from the caller.
    for (const OptKey* k :
         {&opt::ScaleSinc, &opt::FrmSliderL, &opt::FrmSliderT, &opt::Prov, &opt::PosMain, &opt::PosOpt})
        EXPECT_EQ(k->def, nullptr) << k->name;
    // Compares addresses: the array has to point at the same key objects as the table, not at
    // copies.
    EXPECT_EQ(opt::TrCol[2], &opt::TrCol2);
}

TEST_F(AppSettings, BooleansReadBothStoredForms) {
    struct Case {
        const char* stored;
        bool value;
    };
    // Words are read in any case, and a number is true when it is not zero, so "-1" counts as
    // true. Both keys accept both forms, whichever form they are written in.
    const Case cases[] = {{"True", true}, {"1", true},      {"False", false}, {"0", false},
                          {"true", true}, {"FALSE", false}, {"-1", true}};
    for (const auto& c : cases) {
        SaveOpt("Show", c.stored);
        SaveOpt("ScaleOn", c.stored);
        EXPECT_EQ(GetOptBool(opt::Show), c.value) << c.stored;
        EXPECT_EQ(GetOptBool(opt::ScaleOn), c.value) << c.stored;
    }
}

TEST_F(AppSettings, BooleansAreWrittenInTheFormOfTheirKey) {
    // The written form follows the key's default: Show and WinTop default to "True" and are stored
    // as words, while ScaleOn and IndShow default to "1" and are stored as digits.
    SaveOptBool(opt::Show, false);
    SaveOptBool(opt::WinTop, true);
    SaveOptBool(opt::ScaleOn, false);
    SaveOptBool(opt::IndShow, true);
    EXPECT_EQ(GetOpt("Show", ""), "False");
    EXPECT_EQ(GetOpt("WinTop", ""), "True");
    EXPECT_EQ(GetOpt("ScaleOn", ""), "0");
    EXPECT_EQ(GetOpt("IndShow", ""), "1");
}

TEST_F(AppSettings, ValuesThatDoNotConvertReadAsTheKeysDefault) {
    struct Case {
        const OptKey& key;
        const char* stored;
    };
    // The whole text has to convert: "12abc" is not read as 12, and "1e999" is beyond the range of
    // a double. Each case gives the default of 100.
    const Case doubles[] = {{opt::scX, "abc"}, {opt::scX, "12abc"}, {opt::scY, ""}, {opt::scY, "1e999"}};
    for (const auto& c : doubles) {
        SaveOpt(c.key.name, c.stored);
        EXPECT_EQ(GetOptDouble(c.key), 100.0) << c.key.name << "=" << c.stored;
    }
    struct IntCase {
        const OptKey& key;
        const char* stored;
        int32_t want;
    };
    // A number outside the key's range gives the default and is not clamped: 300 for Trans reads
    // as 0, not 255. Fractions are rounded, with a half going to the even number, so "2.5" reads
    // as 2. "&HFF00" is taken as hexadecimal and stays positive, 65280, while "99999999999" does
    // not fit 32 bits and falls back.
    const IntCase ints[] = {
        {opt::IndPos, "7", 0},     {opt::IndPos, "-1", 0},          {opt::IndPos, "x", 0},
        {opt::IndPos, "5", 5},     {opt::Trans, "300", 0},          {opt::Trans, "255", 255},
        {opt::TmprFrmt, "ten", 6}, {opt::IndSize, "10", 0},         {opt::TmprFrmt, "2.5", 2},
        {opt::TrCol0, "zz", 255},  {opt::TrCol3, "&HFF00", 0xFF00}, {opt::TrCol1, "99999999999", 16776960},
    };
    for (const auto& c : ints) {
        SaveOpt(c.key.name, c.stored);
        EXPECT_EQ(GetOptInt(c.key), c.want) << c.key.name << "=" << c.stored;
    }
    // The two keys have opposite defaults, so the pair shows that unreadable text follows the key
    // and not one fixed value.
    SaveOpt("Show", "maybe");
    EXPECT_TRUE(GetOptBool(opt::Show));
    SaveOpt("TrBold", "maybe");
    EXPECT_FALSE(GetOptBool(opt::TrBold));
}

TEST_F(AppSettings, KeysWithoutATableDefaultUseTheCallersDefault) {
    EXPECT_EQ(GetOptInt(opt::Prov, 3), 3);
    SaveOpt("Prov", "one");
    // Text that does not convert is treated like an absent value here too: the caller's 3 stands
    // in.
    EXPECT_EQ(GetOptInt(opt::Prov, 3), 3);
    SaveOpt("Prov", "1");
    EXPECT_EQ(GetOptInt(opt::Prov, 3), 1);
    EXPECT_TRUE(GetOptBool(opt::ScaleSinc, true));
    SaveOpt("ScaleSinc", "0");
    EXPECT_FALSE(GetOptBool(opt::ScaleSinc, true));
    SaveOpt("FrmSliderL", "bad");
    EXPECT_EQ(GetOptDouble(opt::FrmSliderL, 1234.0), 1234.0);
}

TEST_F(AppSettings, DecimalsUseTheLocaleSeparator) {
    setDecimalSeparator(',');
    SaveOptNumber(opt::scX, 150.5);
    EXPECT_EQ(GetOpt("scX", ""), "150,5");
    EXPECT_EQ(GetOptDouble(opt::scX), 150.5);
    // Trans is stored as a whole number, so 127.5 is rounded to 128 and no separator appears.
    SaveOptNumber(opt::Trans, 127.5);
    EXPECT_EQ(GetOpt("Trans", ""), "128");
    setDecimalSeparator('.');
    SaveOptNumber(opt::scY, 75.25);
    EXPECT_EQ(GetOpt("scY", ""), "75.25");
    EXPECT_EQ(GetOptDouble(opt::scY), 75.25);
}

TEST_F(AppSettings, ALeadingWholeNumberIsTheNumericValueOfTheText) {
    // Unlike GetOptInt, this read takes the number at the start and ignores the rest, so "7x"
    // gives 7. Halves go to the even number (6.5 to 6, 7.5 to 8), text without a leading number
    // gives 0 and not the key's default, and a value too large stops at 32767, the top of int16_t.
    const std::pair<const char*, int16_t> cases[] = {
        {"12", 12}, {"-1", -1}, {"7x", 7}, {"6.5", 6}, {"7.5", 8}, {"", 0}, {"ten", 0}, {"99999999", 32767},
    };
    for (const auto& [stored, want] : cases) {
        SaveOpt("TmprFrmt", stored);
        EXPECT_EQ(GetOptLeadingWhole(opt::TmprFrmt), want) << stored;
    }
    // Only an absent value brings in the table's default of 6.
    DelOpt("TmprFrmt");
    EXPECT_EQ(GetOptLeadingWhole(opt::TmprFrmt), 6);
}
