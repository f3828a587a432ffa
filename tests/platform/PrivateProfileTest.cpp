// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stores/PrivateProfile.h"

#include "base/Cp1251.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace cv::platform;
using cv::test::readFile;
using cv::test::TempDir;
using cv::test::writeFile;

namespace {

// Every test gets its own folder with a fresh copy of this file. It holds the awkward cases on
// purpose: blanks round a key and value, quotes, an empty value, a line commented out, Cyrillic
// names, and a section that appears twice in different case.
class PrivateProfile : public ::testing::Test {
protected:
    void SetUp() override {
        ini = dir.file("Calorvane.ini");
        // The literals here are UTF-8, while the file on disk has to be in the Cyrillic code page,
        // hence the conversion.
        writeFile(ini, cv::toCp1251("; the catalogue\r\n"
                                    "[General]\r\n"
                                    "Selected=Classic\\panel-200.png|Arial|1\r\n"
                                    "\r\n"
                                    "[Dir0]\r\n"
                                    "  Path =  Classic  \r\n"
                                    "Pic1=panel-200.png|Синяя плашка\r\n"
                                    "Empty=\r\n"
                                    "Quoted=\"  spaced  \"\r\n"
                                    ";Pic2=commented.png\r\n"
                                    "[Кириллица]\r\n"
                                    "Ключ=значение\r\n"
                                    "[dir0]\r\n"
                                    "Pic9=second section of the same name\r\n"));
    }
    // The default "DEF" is a value the file does not hold, so a missing key can be told from one
    // that is there but empty.
    std::string read(const char* section, const char* key, const char* def = "DEF") {
        return readProfileString(section, key, def, ini);
    }
    TempDir dir;
    std::string ini;
};

} // namespace

TEST_F(PrivateProfile, ReadsFollowTheRulesOfTheFormat) {
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    };
    // Names match without regard to case, Cyrillic ones too, and blanks round them are dropped.
    // Quotes come off but the blanks inside them stay. Pic9 gives the default because only the
    // first section of a name is searched and it stands in the second.
    const Case cases[] = {
        {"General", "Selected", "Classic\\panel-200.png|Arial|1"},
        {"general", "SELECTED", "Classic\\panel-200.png|Arial|1"},
        {" Dir0 ", " Path", "Classic"},
        {"Dir0", "Pic1", "panel-200.png|Синяя плашка"},
        {"Dir0", "Empty", ""},
        {"Dir0", "Quoted", "  spaced  "},
        {"Dir0", "Pic2", "DEF"},
        {"Dir0", "Pic9", "DEF"},
        {"Dir1", "Path", "DEF"},
        {"КИРИЛЛИЦА", "ключ", "значение"},
        {"Dir0", "Missing", "DEF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.section, c.key), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(readProfileString("General", "Selected", "DEF", dir.file("missing.ini")), "DEF");
    EXPECT_EQ(readProfileString("General", "Selected", "", dir.file("missing.ini")), "");
}

TEST_F(PrivateProfile, ALongValueComesBackCutToTheBuffer) {
    const std::string longValue(300, 'x');
    const std::string cyrillic = std::string(300 / 2, 'a') + std::string(150 * 1, 'b');
    writeFile(ini, "[General]\nSelected=" + longValue + "\nRu=" + cv::toCp1251(std::string(300, 'z')) + "\n");
    // With no size given, a value of 300 characters is cut to 254.
    EXPECT_EQ(read("General", "Selected"), std::string(254, 'x'));
    // The buffer counts characters of the code page, so Cyrillic text is cut at
    // 254 letters as well, not at 254 bytes of UTF-8.
    std::string ru;
    for (int i = 0; i < 300; ++i)
        ru += "ж";
    writeFile(ini, "[General]\nRu=" + cv::toCp1251(ru) + "\n");
    // Each of these letters takes two bytes in UTF-8, so the 254 letters that come back are 508
    // bytes long.
    EXPECT_EQ(cv::utf8Length(read("General", "Ru")), 254u);
    // The size counts the terminator as well: 4 leaves room for three characters, just enough for
    // the default. Selected is gone, since the file was rewritten with Ru alone.
    EXPECT_EQ(readProfileString("General", "Selected", "DEF", ini, 4), "DEF");
    // A default is cut just as a value from the file is.
    EXPECT_EQ(readProfileString("General", "None", longValue, ini), std::string(254, 'x'));
}

TEST_F(PrivateProfile, TheFileIsInTheCyrillicCodePage) {
    ASSERT_TRUE(writeProfileString("Текст", "Имя", "Привет °C", ini));
    const std::string bytes = readFile(ini);
    EXPECT_NE(bytes.find("\xD2\xE5\xEA\xF1\xF2"), std::string::npos); // "Текст"
    // The literal is split before the C because a hex escape takes in every hex digit that
    // follows, and C is one.
    EXPECT_NE(bytes.find("\xCF\xF0\xE8\xE2\xE5\xF2 \xB0"
                         "C"),
              std::string::npos);
    EXPECT_EQ(read("Текст", "Имя"), "Привет °C");
    // A character outside the code page is written as "?".
    ASSERT_TRUE(writeProfileString("Текст", "Имя", "日", ini));
    EXPECT_EQ(read("Текст", "Имя"), "?");
}

TEST_F(PrivateProfile, WritingReplacesOrAddsOneLineAndKeepsTheRest) {
    const std::string before = readFile(ini);
    // The section is found as [Dir0] in spite of the case, and the line takes the key as the
    // caller spells it, so Pic1 becomes pic1.
    ASSERT_TRUE(writeProfileString("dir0", "pic1", "new.png", ini));
    std::string expected = before;
    const std::string oldLine = cv::toCp1251("Pic1=panel-200.png|Синяя плашка\r\n");
    // The expected text is the old file with this one line swapped, so comments, blank lines and
    // the second [dir0] must all survive byte for byte.
    expected.replace(expected.find(oldLine), oldLine.size(), "pic1=new.png\r\n");
    EXPECT_EQ(readFile(ini), expected);

    ASSERT_TRUE(writeProfileString("General", "Added", "1", ini));
    EXPECT_EQ(read("General", "Added"), "1");
    // A new key goes right after the last entry of its section, before the blank line that sets
    // off the next one.
    EXPECT_NE(readFile(ini).find("Selected=Classic\\panel-200.png|Arial|1\r\nAdded=1\r\n\r\n[Dir0]"),
              std::string::npos);

    ASSERT_TRUE(writeProfileString("NewSection", "Key", "v", ini));
    EXPECT_EQ(read("NewSection", "Key"), "v");
    EXPECT_EQ(read("Dir0", "Path"), "Classic");
}

TEST_F(PrivateProfile, WritingCreatesTheFileAndFollowsItsLineEnds) {
    const std::string fresh = dir.file("sub/new.ini");
    ASSERT_TRUE(writeProfileString("S", "K", "V", fresh));
    // A new file, in a folder that has to be made first, gets Windows line ends.
    EXPECT_EQ(readFile(fresh), "[S]\r\nK=V\r\n");
    const std::string unixIni = dir.file("unix.ini");
    // The last line has no line end on purpose. The write must close it before adding B=2, or the
    // two would run together as "A=1B=2"; the file's plain line feeds are kept.
    writeFile(unixIni, "[S]\nA=1");
    ASSERT_TRUE(writeProfileString("S", "B", "2", unixIni));
    EXPECT_EQ(readFile(unixIni), "[S]\nA=1\nB=2\n");
}

TEST_F(PrivateProfile, WritesThatWouldBreakTheLinesAreRefused) {
    const std::string before = readFile(ini);
    // Written as it is, this value would end its line and start a section of its own.
    EXPECT_FALSE(writeProfileString("General", "Selected", "a\r\n[Evil]\r\nx=1", ini));
    // On reading, the key would end at the equals sign. A bracket in the section name below would
    // likewise end the heading early.
    EXPECT_FALSE(writeProfileString("General", "Se=lected", "a", ini));
    EXPECT_FALSE(writeProfileString("Gen]eral", "Selected", "a", ini));
    EXPECT_FALSE(writeProfileString("", "Selected", "a", ini));
    EXPECT_FALSE(writeProfileString("General", "", "a", ini));
    // A refusal must leave the file exactly as it was, so nothing may be written before the names
    // and the value are checked.
    EXPECT_EQ(readFile(ini), before);
}

TEST_F(PrivateProfile, ABinaryFileReadsAsDefaults) {
    std::string junk;
    // The factor is odd, so the low byte runs through all 256 values, zeros, line ends and
    // brackets among them, and the junk is the same on every run.
    for (int i = 0; i < 5000; ++i)
        junk += static_cast<char>((i * 7919) & 0xFF);
    writeFile(ini, junk);
    EXPECT_EQ(read("General", "Selected"), "DEF");
}
