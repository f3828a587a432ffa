// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/INI_Class.h"
#include "settings/Paths.h"
#include "settings/SkinCatalog.h"

#include "base/Cp1251.h"
#include "platform/stores/Files.h"
#include "platform/stores/Paths.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace cv;

// Checks how the program folder is turned into the paths the program uses, and how the numbered
// sections of the catalogue file become one flat list of pictures. The catalogue tests write INI
// text to a temporary folder, pass it through ReadSkinCatalog with an INI_Class, and compare the
// Code and File of the entries. Folders count from Dir0 and pictures from Pic1, and a gap in
// either numbering ends that scan. The program folder override is shared by the whole process, so
// a test that sets it also resets it.
TEST(InitPaths, TheFolderPathsEndInOneSeparator) {
    struct Case {
        const char* programDir;
        const char* appDir;
    };
    // A separator is added only where there is none, so the root stays "/" and does not become
    // "//".
    const Case cases[] = {
        {"/", "/"}, {"/opt/calorvane", "/opt/calorvane/"}, {"/opt/calorvane/", "/opt/calorvane/"}};
    for (const auto& c : cases) {
        platform::setProgramDirOverride(c.programDir);
        FolderPaths p;
        InitPaths(p);
        EXPECT_EQ(p.AppDir, c.appDir) << c.programDir;
        EXPECT_EQ(p.IniPath, std::string(c.appDir) + "Calorvane.ini") << c.programDir;
        EXPECT_EQ(p.SkinDir, std::string(c.appDir) + "Glyphora/") << c.programDir;
    }
    platform::setProgramDirOverride("");
    FolderPaths p;
    InitPaths(p);
    EXPECT_EQ(p.AppDir, platform::programDir() + "/");
}

namespace {

// Encodes the text as CP1251 before writing it, as the cases are UTF-8 and may hold Cyrillic. The
// temporary folder is gone when this returns, so the catalogue has to be read completely before
// then.
SkinCatalog catalogOf(const std::string& iniText) {
    test::TempDir dir;
    const std::string ini = dir.file("Calorvane.ini");
    test::writeFile(ini, toCp1251(iniText));
    return ReadSkinCatalog(INI_Class(), ini);
}

// Puts codes, files, order and count into one string, so that a single comparison covers them all.
std::string describe(const SkinCatalog& c) {
    std::string s;
    for (const auto& e : c)
        s += e.Code + " " + e.File + "; ";
    return s;
}

} // namespace

TEST(SkinCatalog, GapsAndSeparatorsShapeTheCatalogue) {
    struct Case {
        const char* name;
        std::string ini;
        std::string want;
    };
    // A code is two digits of folder number and two of picture number, so 0102 is Pic2 of Dir1. A
    // folder with a Path but no pictures still uses up its number, which is why B starts at 0101
    // and not 0001. Text after the first "|" of a picture value is not part of the file name.
    const Case cases[] = {
        {"a missing folder section ends the folder list",
         "[Dir0]\nPath=A\nPic1=a.png\n[Dir2]\nPath=C\nPic1=c.png\n", "0001 A\\a.png; "},
        {"a missing picture key ends the folder's pictures", "[Dir0]\nPath=A\nPic1=one.png\nPic3=three.png\n",
         "0001 A\\one.png; "},
        {"an empty Path ends the folder list",
         "[Dir0]\nPath=A\nPic1=a.png\n[Dir1]\nPath=\nPic1=b.png\n[Dir2]\nPath=C\nPic1=c.png\n",
         "0001 A\\a.png; "},
        {"a folder without pictures does not end the scan",
         "[Dir0]\nPath=Empty\n[Dir1]\nPath=B\nPic1=b.png|Синий\nPic2=c.png\n",
         "0101 B\\b.png; 0102 B\\c.png; "},
        {"duplicates are kept in order", "[Dir0]\nPath=A\nPic1=x.png\nPic2=x.png\n",
         "0001 A\\x.png; 0002 A\\x.png; "},
        {"no file content", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(catalogOf(c.ini)), c.want) << c.name;
}

TEST(SkinCatalog, Pic5OfWinterInDir3IsCoded0305) {
    std::string ini;
    for (int d = 0; d < 3; ++d)
        ini += "[Dir" + std::to_string(d) + "]\nPath=F" + std::to_string(d) + "\nPic1=p.png\n";
    ini += "[Dir3]\nPath=Winter\n";
    for (int p = 1; p <= 4; ++p)
        ini += "Pic" + std::to_string(p) + "=w" + std::to_string(p) + ".png\n";
    ini += "Pic5=sun.png|whatever|and more\n";
    const SkinCatalog c = catalogOf(ini);
    // One picture from each of the first three folders and five from Dir3.
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(c.back().File, "Winter\\sun.png");
    EXPECT_EQ(c.back().Code, "0305");
    EXPECT_EQ(c[0].Code, "0001");
}

TEST(SkinCatalog, ScansAtMost41FoldersAnd80PicturesEach) {
    std::string ini;
    // Goes one past both limits: 42 folders, Dir0 to Dir41, with 81 pictures in Dir40, the last
    // folder that is scanned.
    for (int d = 0; d <= 41; ++d) {
        ini += "[Dir" + std::to_string(d) + "]\nPath=F" + std::to_string(d) + "\n";
        if (d == 40)
            for (int p = 1; p <= 81; ++p)
                ini += "Pic" + std::to_string(p) + "=p" + std::to_string(p) + ".png\n";
        else
            ini += "Pic1=p.png\n";
    }
    const SkinCatalog c = catalogOf(ini);
    // Dir0 to Dir39 give one entry each and Dir40 gives 80; Pic81 and the whole of Dir41 are left
    // out. The highest code, 4080, still fits two digits for each part.
    ASSERT_EQ(c.size(), 40u + 80u);
    EXPECT_EQ(c.back().Code, "4080");
    EXPECT_EQ(c.back().File, "F40\\p80.png");
}

TEST(SkinCatalog, AMissingFileGivesAnEmptyCatalogue) {
    test::TempDir dir;
    EXPECT_TRUE(ReadSkinCatalog(INI_Class(), dir.file("none.ini")).empty());
}

TEST(SkinCatalog, TheShippedCatalogueReads) {
    // The program folder of the build holds the shipped catalogue beside the program.
    platform::setProgramDirOverride(CV_BUILD_PROGRAM_DIR);
    FolderPaths p;
    InitPaths(p);
    // Reset as soon as the paths are taken, because the ASSERT below can leave the test early and
    // would otherwise carry the override into later tests.
    platform::setProgramDirOverride("");
    INI_Class ini;
    const SkinCatalog c = ReadSkinCatalog(ini, p.IniPath);
    ASSERT_FALSE(c.empty()) << p.IniPath;
    EXPECT_EQ(c.front().Code, "0001");
    // Every catalogued picture is in the skin folder.
    for (const auto& e : c)
        EXPECT_TRUE(platform::fileExists(p.SkinDir + e.File)) << e.File;
    EXPECT_FALSE(ini.ReadINIKey("General", "Selected", p.IniPath, "").empty());
}

TEST(SkinCatalog, AFullCatalogueIsReadFromOneParseAndAChangeIsSeen) {
    test::TempDir dir;
    const std::string path = dir.file("Calorvane.ini");
    std::string text;
    // Fills the catalogue to its limits: 41 folders of 80 pictures, 3280 entries.
    for (int d = 0; d <= 40; ++d) {
        text += "[Dir" + std::to_string(d) + "]\r\nPath=F" + std::to_string(d) + "\r\n";
        for (int p = 1; p <= 80; ++p)
            text += "Pic" + std::to_string(p) + "=p" + std::to_string(p) + ".png|x\r\n";
    }
    test::writeFile(path, text);
    test::waitUntilFileSettles(path);
    // The counter is a running total, so only the difference from here on counts. It is taken
    // after the file is written and settled, which keeps the preparation out of the figure.
    const uint64_t before = platform::filesRead();
    const INI_Class ini;
    EXPECT_EQ(ReadSkinCatalog(ini, path).size(), 41u * 80u);
    // Thousands of key look-ups share one read of the file; reading it again for each key would
    // show here.
    EXPECT_EQ(platform::filesRead() - before, 1u);
    // The next read after a change of the file gives the new value.
    test::writeFile(path, "[Dir0]\r\nPath=Winter\r\nPic1=sun.png\r\n");
    // Uses the same reader as before, so a parse kept past the change would still give the 3280
    // old entries.
    const SkinCatalog now = ReadSkinCatalog(ini, path);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].File, "Winter\\sun.png");
}

TEST(SkinCatalog, ACatalogueThatIsNotAFileReadsAsAbsentAndIsNotWritten) {
    for (const test::OddFile kind : test::oddFileKinds()) {
        test::TempDir dir;
        const std::string path = dir.file("Calorvane.ini");
        test::makeOddFile(path, kind);
        // Taken before both the read and the attempted write, so the comparison at the end shows
        // whether either of them replaced or altered what is at the path.
        const std::string before = test::describePath(path);
        // Keeps messages about the odd file out of the test output; their text is not checked,
        // only the results are.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(ReadSkinCatalog(INI_Class(), path).empty()) << test::oddFileName(kind);
        EXPECT_FALSE(INI_Class().WriteInIKey("General", "Selected", "x", path)) << test::oddFileName(kind);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(test::describePath(path), before) << test::oddFileName(kind);
    }
}
