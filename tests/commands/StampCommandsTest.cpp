// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/StampCommands.h"

#include "base/AppError.h"
#include "base/NumberText.h"
#include "settings/INI_Class.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace cv;
using namespace cv::commands;

namespace {

// Feeds one-line commands such as "C=255" to setText and checks both results: the values stored in
// ProgramState and the calls made on the host. RecordingHost keeps those calls in order, so a test
// can tell a redraw that reloads the picture (true) from one that does not (false), and can see
// the faults reported. The StampCommandsTest cases share a fixture with a comma locale and a small
// catalogue, while the two parameterised suites build their own state and host for each case. The
// records pile up during a test, so a second fault is found at index 1 unless the vector is
// cleared.
struct RecordingHost : StampHost {
    std::vector<bool> draws; // the picChange argument of each redraw
    std::vector<std::string> zapros;
    std::vector<CommandFault> faults;
    void DrawTemper(bool picChange) override { draws.push_back(picChange); }
    void SetZapros(const std::string& z) override { zapros.push_back(z); }
    std::string TemperText(int) override { return "+7°"; }
    void CommandFailed(const CommandFault& f) override { faults.push_back(f); }
    int alertsChanged = 0;
    void AlertsChanged() override { ++alertsChanged; }
};

// Restores the decimal separator after a test that switches locales.
struct ScopedSeparator {
    // Initialised before the constructor body runs, so it holds the separator that was in force
    // before the switch.
    char saved = decimalSeparator();
    explicit ScopedSeparator(char sep) { setDecimalSeparator(sep); }
    ~ScopedSeparator() { setDecimalSeparator(saved); }
};

// GoogleTest builds a new fixture object for each test, so stored values, records and the last
// fault do not pass from one test to the next. The separator is process-wide, which is why it
// needs the restoring member below.
class StampCommandsTest : public testing::Test {
protected:
    StampCommandsTest() {
        // A colour that no command in these tests sets, so finding 65535 later proves that the
        // field was left alone.
        state.stamp.TextColor = 65535;
        state.paths.SkinDir = "/opt/cv/Glyphora/";
        state.paths.IniPath = "/opt/cv/Calorvane.ini";
        // frost.png is listed twice with different codes, so that the lookup has to choose: 0305
        // comes first and must win over 9999.
        state.catalog = {
            {"Winter\\frost.png", "0305"}, {"Glass\\pill.png", "0101"}, {"Winter\\frost.png", "9999"}};
        cmds.ZaprosPrefix = "CvA_16_";
    }
    // Declared first, so the comma is in force before the other members are built and is restored
    // only after they are gone.
    ScopedSeparator comma{','}; // the fixture's commands are written for a comma locale
    ProgramState state;
    RecordingHost host;
    // Must stay below state and host: members are built in order of declaration, and this one is
    // given both of them.
    StampCommands cmds{state, host};
};

// All 22 fields of a complete configuration.
const std::string kFullA =
    "A=Winter\\frost.png|Verdana|3|18.5|16711680|2,5|-3|255|1|2|128|65280|2|True|-1|1|False"
    "|90|50|100|10|25";

} // namespace

// The fields are numbered from 1 in the order of kFullA, the picture name being field 1 and the
// transparency field 22. Nearly every field has a value that would show up if it landed in a
// neighbouring one.
TEST_F(StampCommandsTest, ACompleteConfigurationSetsEveryFieldInOrderAndReloadsThePicture) {
    cmds.setText(kFullA);

    const StampParams& p = state.stamp;
    EXPECT_EQ(cmds.SkinName, "Winter\\frost.png");
    EXPECT_EQ(cmds.SkinFile, "/opt/cv/Glyphora/Winter\\frost.png");
    EXPECT_EQ(host.zapros, std::vector<std::string>{"CvA_16_0305"}) << "the first catalogue match wins";
    EXPECT_EQ(p.FontName, "Verdana");
    // Style 3 is 1 + 2: bit 1 is bold, bit 2 italic and bit 4, not set here, underline.
    EXPECT_TRUE(p.FontBold);
    EXPECT_TRUE(p.FontItalic);
    EXPECT_FALSE(p.FontUnderline);
    EXPECT_FLOAT_EQ(p.FontSize, 18.5f) << "the leading number reads a point on a comma locale";
    EXPECT_EQ(p.TextColor, 0xFF0000);
    // Unlike the font size, the offsets are read with the locale's separator, so "2,5" gives 2.5
    // here.
    EXPECT_FLOAT_EQ(p.TextX, 2.5f);
    EXPECT_FLOAT_EQ(p.TextY, -3.f);
    EXPECT_EQ(p.ShadowColor, 255);
    EXPECT_FLOAT_EQ(p.ShadowX, 1.f);
    EXPECT_FLOAT_EQ(p.ShadowY, 2.f);
    EXPECT_EQ(p.ShadowAlpha, 128);
    EXPECT_EQ(p.LineColor, 0x00FF00);
    EXPECT_FLOAT_EQ(p.LineWidth, 2.f);
    EXPECT_TRUE(p.TextFill);
    // The switches take words and numbers alike: field 14 is "True", field 15 is -1 and field 16
    // is 1, and all three mean on.
    EXPECT_TRUE(p.ShadowOn);
    EXPECT_TRUE(p.LineOn);
    EXPECT_FALSE(p.LineBehind);
    // Hue comes in degrees and is stored in radians: 90 becomes pi / 2.
    EXPECT_FLOAT_EQ(state.adjust.PicHue, 3.1415927f / 2);
    EXPECT_FLOAT_EQ(state.adjust.PicSaturation, 0.5f);
    EXPECT_FLOAT_EQ(state.adjust.PicValue, 1.f);
    EXPECT_FLOAT_EQ(state.adjust.PicBrightness, 0.1f);
    // The field gives transparency in percent while the state holds opacity: 1 - 25 / 100 = 0.75.
    EXPECT_FLOAT_EQ(state.adjust.PicOpacity, 0.75f);

    // One redraw for the whole command, not one for each field.
    EXPECT_EQ(host.draws, std::vector<bool>{true});
    EXPECT_TRUE(host.faults.empty());
    EXPECT_EQ(cmds.text(), "") << "the box is emptied";
}

// N= is answered through AlertsChanged alone. It is the one key tried here that is accepted and
// yet causes no redraw.
TEST_F(StampCommandsTest, ChangedAlertSettingsAreReadAgainWithoutARedraw) {
    cmds.setText("N=1");
    EXPECT_EQ(host.alertsChanged, 1);
    EXPECT_TRUE(host.draws.empty());
}

// The text is cut into at most 22 pieces, so surplus separators stay inside the last piece instead
// of being dropped.
TEST_F(StampCommandsTest, TheTwentySecondFieldOfAConfigurationTakesTheWholeRest) {
    cmds.setText(kFullA + "|7|8");
    // Field 22 is "25|7|8", which is not a number: everything before it is stored.
    ASSERT_EQ(host.faults.size(), 1u);
    EXPECT_EQ(host.faults[0].field, 22);
    EXPECT_EQ(host.faults[0].number, 13);
    EXPECT_FLOAT_EQ(state.adjust.PicBrightness, 0.1f);
    // Neither the fixture nor the command sets the opacity, so this is still its starting value.
    EXPECT_FLOAT_EQ(state.adjust.PicOpacity, 0.f);
    // A fault does not cancel the redraw, and since the picture was set the file is read again.
    EXPECT_EQ(host.draws, std::vector<bool>{true});
}

TEST_F(StampCommandsTest, AnUncataloguedPictureGetsTheUnknownCodeButIsStillDrawn) {
    // Differs from the catalogue's "Winter\\frost.png" in letter case only, which is enough to
    // miss it. The path is still built from the name as given, because it does not depend on the
    // catalogue.
    cmds.setText("P=winter\\FROST.png|0|100|100|0|0");
    EXPECT_EQ(host.zapros, std::vector<std::string>{"CvA_16_????"}) << "names compare with letter case";
    EXPECT_EQ(cmds.SkinFile, "/opt/cv/Glyphora/winter\\FROST.png");
    EXPECT_EQ(host.draws, std::vector<bool>{true});

    state.catalog.clear();
    cmds.ZaprosPrefix.clear(); // as during start-up, before the prefix is built
    cmds.SkinName = "Glass\\pill.png";
    // Called directly, it works from SkinName and the prefix as they stand. With both prefix and
    // catalogue empty only the four question marks remain.
    cmds.ChangeZapros();
    EXPECT_EQ(host.zapros.back(), "????");
}

TEST_F(StampCommandsTest, APictureCommandStoresTheAdjustmentBeforeThePicture) {
    // Fields of P=: name, hue, saturation, value, brightness, transparency. The name comes first
    // in the text but is applied last.
    cmds.setText("P=Glass\\pill.png|180|50|60|10|20");
    EXPECT_FLOAT_EQ(state.adjust.PicHue, 3.1415927f);
    EXPECT_FLOAT_EQ(state.adjust.PicSaturation, 0.5f);
    EXPECT_FLOAT_EQ(state.adjust.PicValue, 0.6f);
    EXPECT_FLOAT_EQ(state.adjust.PicBrightness, 0.1f);
    EXPECT_FLOAT_EQ(state.adjust.PicOpacity, 0.8f);
    EXPECT_EQ(cmds.SkinName, "Glass\\pill.png");
    EXPECT_EQ(host.zapros, std::vector<std::string>{"CvA_16_0101"});

    // Too few fields: the adjustment stops at the missing one and the picture stays.
    host.draws.clear();
    // Hue 90 and saturation 70 are fields 2 and 3, and field 4 is missing. The fault arises before
    // the name is applied, so the pill picture from the first command stays although frost.png was
    // asked for.
    cmds.setText("P=Winter\\frost.png|90|70");
    EXPECT_FLOAT_EQ(state.adjust.PicHue, 3.1415927f / 2);
    EXPECT_FLOAT_EQ(state.adjust.PicSaturation, 0.7f);
    EXPECT_FLOAT_EQ(state.adjust.PicValue, 0.6f) << "kept from before";
    EXPECT_EQ(cmds.SkinName, "Glass\\pill.png");
    ASSERT_EQ(host.faults.size(), 1u);
    EXPECT_EQ(host.faults[0].field, 4);
    // A missing field is reported with 9, whereas a field that is present but is not a number gets
    // 13.
    EXPECT_EQ(host.faults[0].number, 9);
    EXPECT_EQ(host.faults[0].command, "P=Winter\\frost.png|90|70");
    EXPECT_EQ(host.draws, std::vector<bool>{true}) << "the stamp still shows what it now holds";
}

TEST_F(StampCommandsTest, TheAdjustmentCommandChangesNoPicture) {
    cmds.SkinFile = "/opt/cv/Glyphora/Glass\\pill.png";
    // p= has the five adjustment fields of P= without the name, so hue is field 1 here.
    cmds.setText("p=0|100|100|0|0");
    EXPECT_FLOAT_EQ(state.adjust.PicHue, 0.f);
    EXPECT_FLOAT_EQ(state.adjust.PicSaturation, 1.f);
    EXPECT_FLOAT_EQ(state.adjust.PicValue, 1.f);
    EXPECT_FLOAT_EQ(state.adjust.PicBrightness, 0.f);
    EXPECT_FLOAT_EQ(state.adjust.PicOpacity, 1.f);
    EXPECT_EQ(cmds.SkinFile, "/opt/cv/Glyphora/Glass\\pill.png");
    EXPECT_TRUE(host.zapros.empty());
    EXPECT_EQ(host.draws, std::vector<bool>{false}) << "redrawn without reading the file";
}

TEST_F(StampCommandsTest, AShortOrFaultyConfigurationKeepsTheFieldsBeforeTheFault) {
    state.stamp.FontSize = 11;
    // Only three fields, so the fault is at field 4. In contrast to P=, the picture name is stored
    // in its turn as field 1 and is therefore kept.
    cmds.setText("A=Glass\\pill.png|Verdana|1");
    EXPECT_EQ(cmds.SkinName, "Glass\\pill.png");
    EXPECT_EQ(state.stamp.FontName, "Verdana");
    EXPECT_TRUE(state.stamp.FontBold);
    EXPECT_FLOAT_EQ(state.stamp.FontSize, 11.f) << "nothing after the fault";
    ASSERT_EQ(host.faults.size(), 1u);
    EXPECT_EQ(host.faults[0].field, 4);
    EXPECT_EQ(host.draws, std::vector<bool>{true});

    // All 22 fields are present, so "red" in field 5 is the only fault. The size 12 before it is
    // stored, while the colour keeps the fixture's 65535.
    cmds.setText("A=Winter\\frost.png|Arial|0|12|red|1|1|0|0|0|0|0|0|0|0|0|0|0|100|100|0|0");
    ASSERT_EQ(host.faults.size(), 2u);
    EXPECT_EQ(host.faults[1].field, 5);
    EXPECT_EQ(host.faults[1].number, 13);
    EXPECT_EQ(state.stamp.TextColor, 65535);
    EXPECT_FLOAT_EQ(state.stamp.FontSize, 12.f);
    ASSERT_TRUE(cmds.lastFault().has_value());

    // lastFault tells about the latest command only, while host.faults still holds the two earlier
    // ones.
    cmds.setText("C=255");
    EXPECT_FALSE(cmds.lastFault().has_value()) << "a good command clears the fault";
}

// One single-value command and the check for its result. The name becomes part of the test's name,
// so it must be unique and made of letters and digits. The separator is the decimal sign in force
// while the command runs.
struct ValueCase {
    const char* name;
    const char* command;
    char separator;
    std::function<bool(const ProgramState&, const StampCommands&)> holds;
};

class StampCommandValue : public testing::TestWithParam<ValueCase> {};

TEST_P(StampCommandValue, IsConvertedAndStored) {
    // Set before the command is run, since the conversion depends on it, and put back when the
    // case ends.
    ScopedSeparator sep(GetParam().separator);
    ProgramState state;
    RecordingHost host;
    StampCommands cmds(state, host);
    cmds.setText(GetParam().command);
    // The message after << is evaluated only if the check fails, and then there is a first fault
    // to describe.
    EXPECT_TRUE(host.faults.empty()) << host.faults[0].description;
    EXPECT_TRUE(GetParam().holds(state, cmds));
    // Each case redraws exactly once without reloading the picture, and this includes the W=
    // commands, which change no stamp field.
    EXPECT_EQ(host.draws, std::vector<bool>{false});
}

// The cases pin down several ways of reading a number. Colours round a half to the even neighbour
// (2.5 to 2, 3.5 to 4), and &HFFFFFFFF wraps to -1 in a signed 32-bit field. S= reads a leading
// number with a point in any locale, so "12,5" stops at 12 and "abc" gives 0, while X= follows the
// locale and reads "1,5" as 1.5. The floats are compared exactly, so a conversion that rounds
// differently in its last bit fails here.
INSTANTIATE_TEST_SUITE_P(
    Keys, StampCommandValue,
    testing::Values(
        ValueCase{"DecimalColourIsRed", "C=16711680", '.',
                  [](auto& s, auto&) { return s.stamp.TextColor == 0xFF0000; }},
        ValueCase{"HexColourIsBlue", "C=&HFF", '.', [](auto& s, auto&) { return s.stamp.TextColor == 0xFF; }},
        ValueCase{"HalfRoundsToEvenDown", "c=2.5", '.',
                  [](auto& s, auto&) { return s.stamp.ShadowColor == 2; }},
        ValueCase{"HalfRoundsToEvenUp", "q=3.5", '.', [](auto& s, auto&) { return s.stamp.LineColor == 4; }},
        ValueCase{"FullHexIsMinusOne", "q=&HFFFFFFFF", '.',
                  [](auto& s, auto&) { return s.stamp.LineColor == -1; }},
        ValueCase{"LeadingNumberStopsAtComma", "S=12,5", ',',
                  [](auto& s, auto&) { return s.stamp.FontSize == 12.f; }},
        ValueCase{"LeadingNumberReadsPoint", "S=12.5", ',',
                  [](auto& s, auto&) { return s.stamp.FontSize == 12.5f; }},
        ValueCase{"LeadingNumberOfNothingIsZero", "S=abc", '.',
                  [](auto& s, auto&) { return s.stamp.FontSize == 0.f; }},
        ValueCase{
            "StyleFiveIsBoldAndUnderline", "f=5", '.',
            [](auto& s, auto&) { return s.stamp.FontBold && !s.stamp.FontItalic && s.stamp.FontUnderline; }},
        ValueCase{"DecimalWithCommaLocale", "X=1,5", ',',
                  [](auto& s, auto&) { return s.stamp.TextX == 1.5f; }},
        ValueCase{"DecimalNegative", "y=-4", '.', [](auto& s, auto&) { return s.stamp.ShadowY == -4.f; }},
        ValueCase{"FontNameUnchanged", "F=Times New Roman|x", '.',
                  [](auto& s, auto&) { return s.stamp.FontName == "Times New Roman|x"; }},
        ValueCase{"CyrillicFontName", "F=Шрифт", '.',
                  [](auto& s, auto&) { return s.stamp.FontName == "Шрифт"; }},
        ValueCase{"BooleanTrueAnyCase", "T=tRUE", '.', [](auto& s, auto&) { return s.stamp.TextFill; }},
        ValueCase{"BooleanNumber", "o=-1", '.', [](auto& s, auto&) { return s.stamp.ShadowOn; }},
        ValueCase{"BooleanZero", "d=0", '.', [](auto& s, auto&) { return !s.stamp.LineBehind; }},
        ValueCase{"OutlineOnByWord", "O=True", '.', [](auto& s, auto&) { return s.stamp.LineOn; }},
        ValueCase{"ByteTop", "t=255", '.', [](auto& s, auto&) { return s.stamp.ShadowAlpha == 255; }},
        ValueCase{"LineWidthAsFloat", "w=3", '.', [](auto& s, auto&) { return s.stamp.LineWidth == 3.f; }},
        ValueCase{"HueInRadians", "h=180", '.', [](auto& s, auto&) { return s.adjust.PicHue == 3.1415927f; }},
        ValueCase{"SaturationPercent", "s=50", '.',
                  [](auto& s, auto&) { return s.adjust.PicSaturation == 0.5f; }},
        ValueCase{"ValuePercent", "v=120", '.', [](auto& s, auto&) { return s.adjust.PicValue == 1.2f; }},
        ValueCase{"BrightnessPercent", "b=-10", '.',
                  [](auto& s, auto&) { return s.adjust.PicBrightness == -0.1f; }},
        ValueCase{"TransparencyToOpacity", "a=25", '.',
                  [](auto& s, auto&) { return s.adjust.PicOpacity == 0.75f; }},
        ValueCase{"ToolHandle", "W=12345", '.', [](auto&, auto& c) { return c.OptWnd == 12345; }},
        ValueCase{"ToolWithdrawn", "W=0", '.', [](auto&, auto& c) { return c.OptWnd == 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A single-value command that must be refused, with the fault number expected: 13 for text that
// cannot be converted, 6 for a number out of range.
struct FaultCase {
    const char* name;
    const char* command;
    int32_t number;
};

class StampCommandFault : public testing::TestWithParam<FaultCase> {};

// No separator is set because none of the commands contains a decimal sign.
TEST_P(StampCommandFault, IsReportedAndStoresNothing) {
    ProgramState state;
    state.stamp.TextColor = 65535;
    ProgramState before = state;
    RecordingHost host;
    StampCommands cmds(state, host);
    cmds.setText(GetParam().command);
    ASSERT_EQ(host.faults.size(), 1u);
    EXPECT_EQ(host.faults[0].number, GetParam().number);
    // A command with a single value counts it as field 1.
    EXPECT_EQ(host.faults[0].field, 1);
    // These checks cover the targets of the keys used in the fault cases. A case for another key
    // needs its own line here, or a wrongly stored value would go unnoticed.
    EXPECT_EQ(state.stamp.TextColor, before.stamp.TextColor);
    EXPECT_EQ(state.stamp.ShadowAlpha, before.stamp.ShadowAlpha);
    EXPECT_EQ(state.stamp.LineWidth, before.stamp.LineWidth);
    EXPECT_EQ(state.stamp.TextFill, before.stamp.TextFill);
    EXPECT_EQ(state.stamp.FontSize, before.stamp.FontSize);
    EXPECT_EQ(state.adjust.PicSaturation, before.adjust.PicSaturation);
    EXPECT_EQ(cmds.OptWnd, 0);
    // The redraw follows even a refused command.
    EXPECT_EQ(host.draws, std::vector<bool>{false});
}

// The limits lie just past the range where that is possible: 4294967296 is 2 to the 32nd, and 256
// and -1 lie on either side of a byte. w=40000 is refused although the width is kept as a float,
// so its conversion has a narrower range than its storage. S=1e300 shows that the lenient leading
// number still reports a value too large for a float.
INSTANTIATE_TEST_SUITE_P(
    Values, StampCommandFault,
    testing::Values(FaultCase{"ColourNotANumber", "C=red", 13},
                    FaultCase{"ColourBeyond32Bits", "C=4294967296", 6}, FaultCase{"ByteAbove255", "t=256", 6},
                    FaultCase{"ByteNegative", "t=-1", 6}, FaultCase{"SmallBeyondRange", "w=40000", 6},
                    FaultCase{"BooleanWord", "T=yes", 13}, FaultCase{"DecimalLetters", "s=half", 13},
                    FaultCase{"DecimalBeyondFloat", "s=1e300", 6},
                    FaultCase{"LeadingBeyondFloat", "S=1e300", 6}, FaultCase{"HandleLetters", "W=abc", 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StampCommandsTest, StyleEightClearsAllThreeFlags) {
    // Sets all three flags first, so that the clearing can be seen. In 8 none of the bits 1, 2 and
    // 4 is set.
    cmds.setText("f=7");
    cmds.setText("f=8");
    EXPECT_FALSE(state.stamp.FontBold || state.stamp.FontItalic || state.stamp.FontUnderline);
}

TEST_F(StampCommandsTest, UnknownKeysAndShortTextsChangeNothing) {
    ProgramState before = state;
    cmds.setText("Z=1");
    EXPECT_EQ(cmds.text(), "") << "an unknown command is still taken out of the box";
    // A key with nothing after it is left in the box, unlike "Z=1", which is long enough to be
    // taken out and then ignored.
    cmds.setText("A=");
    EXPECT_EQ(cmds.text(), "A=") << "two characters are no command";
    cmds.setText("Q=5"); // "q=" is a command, "Q=" is not
    EXPECT_TRUE(host.draws.empty());
    EXPECT_TRUE(host.zapros.empty());
    EXPECT_TRUE(host.faults.empty());
    EXPECT_EQ(state.stamp.TextColor, before.stamp.TextColor);
    EXPECT_EQ(cmds.SkinName, "");
}

TEST_F(StampCommandsTest, KeysCompareWithLetterCase) {
    cmds.setText("C=255");
    cmds.setText("c=65280");
    EXPECT_EQ(state.stamp.TextColor, 255);
    EXPECT_EQ(state.stamp.ShadowColor, 65280);
}

// A repeated command is not skipped for being equal to the last one or for leaving the value as it
// was.
TEST_F(StampCommandsTest, TheSameCommandTwiceRedrawsTwice) {
    cmds.setText("X=4");
    cmds.setText("X=4");
    EXPECT_EQ(host.draws, (std::vector<bool>{false, false}));
}

TEST_F(StampCommandsTest, TheBoxStartsWithItsDesignTextWhichIsNoCommand) {
    EXPECT_EQ(cmds.text(), "txtMsgText");
    EXPECT_TRUE(host.draws.empty());
}

TEST_F(StampCommandsTest, StartUpAppliesTheSelectedConfigurationOfTheCatalogueFile) {
    test::TempDir dir;
    // Replaces the fixture's path, so the three steps below work on a file in the temporary
    // folder.
    state.paths.IniPath = dir.file("Calorvane.ini");
    INI_Class ini;

    cmds.FileFromIni(ini);
    EXPECT_TRUE(host.draws.empty()) << "no file: nothing happens";

    test::writeFile(state.paths.IniPath, "[General]\r\nSelected=\r\n");
    cmds.FileFromIni(ini);
    EXPECT_TRUE(host.draws.empty()) << "an empty value: nothing happens";

    // substr(2) drops the "A=", since the file holds only the fields. The same INI_Class object is
    // used for all three calls, so each call has to see the file as it is at that moment.
    test::writeFile(state.paths.IniPath, "[General]\r\nSelected=" + kFullA.substr(2) + "\r\n");
    cmds.FileFromIni(ini);
    EXPECT_EQ(cmds.SkinName, "Winter\\frost.png");
    // The single entry also shows that the two earlier calls drew nothing.
    EXPECT_EQ(host.draws, std::vector<bool>{true});
}

TEST(StampCommandsRedraw, AFailingRedrawNeverLeavesTheCommandHandler) {
    // CommandFailed and AlertsChanged are not overridden, so the host's own defaults answer them.
    struct ThrowingHost : StampHost {
        int draws = 0;
        void DrawTemper(bool) override {
            // Counted before the throw, so the total shows that each command got as far as the
            // redraw.
            ++draws;
            throw AppError(6, "Overflow", "Format");
        }
        void SetZapros(const std::string&) override {}
        std::string TemperText(int) override { return "?"; }
    } host;
    ProgramState state;
    StampCommands cmds{state, host};
    // Must come before the commands: the failure is expected as text on stderr, and only what is
    // written from here on is captured.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(cmds.setText("C=255"));
    // Two empty fields and no third one: the command itself is faulty and the redraw after it
    // throws as well.
    EXPECT_NO_THROW(cmds.setText("A=|"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(host.draws, 2);
    // The value is stored before the redraw, so a failing redraw does not undo it.
    EXPECT_EQ(state.stamp.TextColor, 255);
    EXPECT_NE(said.find("Overflow"), std::string::npos) << said;
}
